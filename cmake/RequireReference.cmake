# Fails, saying what to run, when a reference from another build tree is
# missing: the Windows build matches its output and its LV2 bundle against
# what the Linux build made, and cannot make them itself (they come from
# running the Linux library). Run as a test fixture, so that the tests
# needing the reference are not run, rather than failing on a missing file.
#   cmake -DREFERENCE=PATH -DWHAT=TEXT -DVARIABLE=NAME -P RequireReference.cmake
if(NOT EXISTS "${REFERENCE}")
  message(FATAL_ERROR "Missing ${WHAT}, ${REFERENCE}: run the Linux workflow first "
                      "(cmake --workflow --preset linux), or configure this build with "
                      "-D${VARIABLE}=PATH")
endif()
message(STATUS "${WHAT}: ${REFERENCE}")
