# Fails unless LIBRARY's dynamic symbol table defines exactly the module's eight
# functions, or the names of the list EXPORTS when it is given (a plugin's
# entry point).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the symbols of ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
include(${CMAKE_CURRENT_LIST_DIR}/ModuleExports.cmake)
quorvanelith_expect_exports("${names}")
message(STATUS "exports: ${names}")
