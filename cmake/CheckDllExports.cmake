cmake_minimum_required(VERSION 3.25)
# Fails unless the export table of the DLL LIBRARY, read with OBJDUMP -p,
# holds exactly the module's eight functions (or the names of the list
# EXPORTS, when it is given) by their plain names: no other name, no entry
# reachable by ordinal alone.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the headers of ${LIBRARY}")
endif()
if(NOT dump MATCHES "\n\tExport Address Table[ \t]+([0-9a-fA-F]+)\n")
  message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
math(EXPR entries "0x${CMAKE_MATCH_1}")

# The names follow the heading of the name table, one per line, up to a blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${LIBRARY} exports no names")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX REPLACE "\n\n.*" "" table "${table}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" lines "${table}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
include(${CMAKE_CURRENT_LIST_DIR}/ModuleExports.cmake)
quorvanelith_expect_exports("${names}")
list(LENGTH names count)
if(NOT entries EQUAL count)
  message(FATAL_ERROR "${entries} exported addresses for ${count} names")
endif()
message(STATUS "exports: ${names}")
