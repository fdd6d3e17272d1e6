# Whole-build sanitizer modes, chosen with QUORVANELITH_SANITIZE:
#   address  AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer;
#            any finding aborts the run instead of being reported and skipped
#   thread   ThreadSanitizer
# Every target is built with the mode, the library and the tests alike, so the
# instrumented code is the shipped code. Works with g++ and clang++.
set_property(CACHE QUORVANELITH_SANITIZE PROPERTY STRINGS "" address thread)

# Flags shared with the fuzz target, which always runs under ASan and UBSan.
# float-cast-overflow is named because g++ leaves it out of "undefined": a
# float beyond the int32 range converted to int32 is exactly the fault a
# hostile sample rate or parameter would provoke.
set(QUORVANELITH_ASAN_UBSAN_FLAGS
  -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)

if(QUORVANELITH_SANITIZE STREQUAL "")
  return()
elseif(QUORVANELITH_SANITIZE STREQUAL "address")
  set(sanitize_flags ${QUORVANELITH_ASAN_UBSAN_FLAGS})
elseif(QUORVANELITH_SANITIZE STREQUAL "thread")
  set(sanitize_flags -fsanitize=thread)
else()
  message(FATAL_ERROR "QUORVANELITH_SANITIZE must be empty, address or thread, not '${QUORVANELITH_SANITIZE}'")
endif()

add_compile_options(${sanitize_flags} -fno-omit-frame-pointer -g)
add_link_options(${sanitize_flags})

# The tests are listed when ctest runs, not while building: an instrumented
# executable may need a launcher to start at all (ThreadSanitizer under a
# kernel with wide address randomisation wants setarch -R), and the build
# should not depend on it.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang links its sanitizer runtime into executables only (its shared
  # ThreadSanitizer runtime does not even start): an instrumented shared
  # library takes the runtime's symbols from the executable that loads it. The
  # module's library is linked with --no-undefined, so for these builds the
  # last word of every shared-library link lets those symbols stay open.
  string(APPEND CMAKE_C_CREATE_SHARED_LIBRARY " -Wl,-z,undefs")
  string(APPEND CMAKE_CXX_CREATE_SHARED_LIBRARY " -Wl,-z,undefs")
endif()

list(JOIN sanitize_flags " " sanitize_text)
message(STATUS "Sanitizers: ${QUORVANELITH_SANITIZE} (${sanitize_text})")
