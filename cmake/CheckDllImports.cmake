cmake_minimum_required(VERSION 3.25)
# Fails if the DLL LIBRARY, read with OBJDUMP -p, imports from any DLL but
# the two that every Windows ships and the module's runtime needs: KERNEL32
# and the system C runtime msvcrt. The C++ runtime, libgcc and winpthread are
# linked into it; a reference to their DLLs would make it fail to load on a
# machine without them. With EDITOR set, a module that opens a window may
# also import what every Windows has for one: USER32, GDI32 and OPENGL32.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the headers of ${LIBRARY}")
endif()
string(REGEX MATCHALL "\tDLL Name: [^\n]+" lines "${dump}")
set(allowed kernel32.dll msvcrt.dll)
if(EDITOR)
  list(APPEND allowed user32.dll gdi32.dll opengl32.dll)
endif()
set(imports)
set(foreign)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\tDLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports ${dll})
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "${LIBRARY} has no import table")
endif()
if(foreign)
  message(FATAL_ERROR "imports from DLLs that Windows does not ship: ${foreign}\nall imports: ${imports}")
endif()
message(STATUS "imports: ${imports}")
