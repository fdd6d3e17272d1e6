# Makes the Windows installer from a cross build: installs the build,
# stripped as cpack strips the zip, into a staging folder next to OUTPUT and
# runs makensis on windows-installer.nsi over it. The build's target
# `installer` runs it, and so does the installer test (tests/package).
#   cmake -DOUTPUT=...setup.exe -DBUILD_DIR=... -DMAKENSIS=... -DVERSION=... -DPUBLISHER=...
#         -DUNINSTALL_KEY=... -P MakeInstaller.cmake
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis was not found (Debian: nsis); the Windows installer needs it")
endif()
set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed:\n${output}")
endif()
execute_process(COMMAND ${MAKENSIS} -V2 -DSTAGE=${stage} -DOUTFILE=${OUTPUT} -DVERSION=${VERSION}
                        -DPUBLISHER=${PUBLISHER} -DUNINSTALL_KEY=${UNINSTALL_KEY}
                        ${CMAKE_CURRENT_LIST_DIR}/windows-installer.nsi
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${stage})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makensis failed:\n${output}")
endif()
message(STATUS "${OUTPUT}")
