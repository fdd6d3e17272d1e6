cmake_minimum_required(VERSION 3.25)
# The Windows zip, made by cpack from the build and read back: exactly the
# files a user is told about (the DLL and header, the LV2 bundle with its
# presets, the VST3 bundle and the CLAP when this build makes them, the
# licence and INSTALL.txt), INSTALL.txt naming the folder each plugin goes
# to, and every Windows binary in it importing only from Windows' own DLLs.
#   cmake -DBUILD_DIR=... -DWORK=... -DOBJDUMP=... -DPRESET_DIR=... -DFORMATS="vst3;clap"
#         -DCHECK_IMPORTS=.../CheckDllImports.cmake -P check_zip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB zips ${WORK}/*.zip)
list(LENGTH zips count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no zip (status ${status}):\n${output}")
endif()
list(GET zips 0 zip)
get_filename_component(top ${zip} NAME_WE)
string(REGEX REPLACE "\\.zip$" "" top "${zip}")
get_filename_component(top ${top} NAME)

set(expected
  quorvanelith.dll quorvanelith.h INSTALL.txt LICENSE.txt
  LV2/quorvanelith.lv2/manifest.ttl LV2/quorvanelith.lv2/quorvanelith.ttl LV2/quorvanelith.lv2/quorvanelith_lv2.dll
  LV2/quorvanelith.lv2/quorvanelith_ui.dll)
file(GLOB presets RELATIVE ${PRESET_DIR} ${PRESET_DIR}/*.preset)
foreach(preset IN LISTS presets)
  string(REGEX REPLACE "\\.preset$" ".ttl" preset "${preset}")
  list(APPEND expected LV2/quorvanelith.lv2/presets/${preset})
endforeach()
if("vst3" IN_LIST FORMATS)
  list(APPEND expected VST3/quorvanelith.vst3/Contents/x86_64-win/quorvanelith.vst3)
endif()
if("clap" IN_LIST FORMATS)
  list(APPEND expected CLAP/quorvanelith.clap)
endif()

set(unpacked ${WORK}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
file(GLOB_RECURSE found RELATIVE ${unpacked}/${top} ${unpacked}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "${zip} does not hold what it should, all under ${top}/\n"
                      "missing: ${missing}\nnot expected: ${extra}")
endif()

file(READ ${unpacked}/${top}/INSTALL.txt install_text)
foreach(folder [[%COMMONPROGRAMFILES%\VST3]] [[%COMMONPROGRAMFILES%\CLAP]] [[%APPDATA%\LV2]] [[%COMMONPROGRAMFILES%\LV2]])
  string(FIND "${install_text}" "${folder}" at)
  if(at LESS 0)
    message(FATAL_ERROR "INSTALL.txt does not name ${folder}")
  endif()
endforeach()

foreach(file IN LISTS found)
  if(file MATCHES "\\.(dll|vst3|clap)$")
    # The plugins with an editor open a window: the library does not.
    set(editor OFF)
    if(file MATCHES "\\.(vst3|clap)$" OR file MATCHES "_ui\\.dll$")
      set(editor ON)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${unpacked}/${top}/${file} -DOBJDUMP=${OBJDUMP}
                            -DEDITOR=${editor} -P ${CHECK_IMPORTS}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${file}: ${output}")
    endif()
  endif()
endforeach()
message(STATUS "${zip}: ${found}")
file(REMOVE_RECURSE ${WORK})
