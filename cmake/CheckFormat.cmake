# Fails when a source file of the project's own is not as .clang-format
# lays it out; prints the files and how to mend them.
#   cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P CheckFormat.cmake
# The framework's sources (compiled from the Debian package into the build
# tree) and generated files are not the project's and are not looked at.
if(NOT CLANG_FORMAT)
  message("skipped: no clang-format-14 (Debian: clang-format-14)")
  return()
endif()
set(files)
foreach(folder include src plugins tools tests bench fuzz)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
                          ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND files ${found})
endforeach()
list(SORT files)
set(unformatted)
foreach(file IN LISTS files)
  execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${file}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    list(APPEND unformatted ${relative})
  endif()
endforeach()
if(unformatted)
  list(JOIN unformatted "\n  " shown)
  message(FATAL_ERROR "not formatted as .clang-format says:\n  ${shown}\n"
    "mend with: clang-format-14 -i FILE...")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
