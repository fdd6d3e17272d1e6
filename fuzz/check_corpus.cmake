# The seeds in fuzz/corpus are what write_corpus.cpp writes: regenerates them
# into the build tree and compares file by file, so that a change of the
# writer or of call_script.h that is not followed by a rerun fails here
# instead of leaving the fuzzers to start from stale sessions.
#   cmake -DWRITER=... -DOUT=... -DCOMMITTED=... -P check_corpus.cmake
# Files in the committed corpus that the writer does not write (inputs the
# fuzzers found, kept as seeds) are not its to check.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${WRITER} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${WRITER} ${OUT} failed: ${result}")
endif()
file(GLOB_RECURSE written RELATIVE ${OUT} ${OUT}/*)
list(LENGTH written count)
if(count EQUAL 0)
  message(FATAL_ERROR "${WRITER} wrote nothing into ${OUT}")
endif()
set(stale)
foreach(name IN LISTS written)
  if(NOT EXISTS ${COMMITTED}/${name})
    list(APPEND stale "${name} (not committed)")
    continue()
  endif()
  file(SHA256 ${OUT}/${name} fresh)
  file(SHA256 ${COMMITTED}/${name} kept)
  if(NOT fresh STREQUAL kept)
    list(APPEND stale "${name} (differs)")
  endif()
endforeach()
if(stale)
  list(JOIN stale "\n  " lines)
  message(FATAL_ERROR "fuzz/corpus is not what the writer writes; rerun it into fuzz/corpus:\n  ${lines}")
endif()
message(STATUS "${count} seeds as committed")
