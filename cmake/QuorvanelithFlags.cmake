# Flags every target of the project shares. The module's output is fixed to the
# bit, so floating-point expressions are never contracted into fused
# multiply-adds and never reordered: no fast-math, no -march=native.
function(quorvanelith_flags target)
  target_compile_options(${target} PRIVATE
    -ffp-contract=off -fno-fast-math
    -Wall -Wextra)
  # The framework's sources compiled into a target keep their warnings as
  # warnings (plugins/dpf marks them so).
  if(QUORVANELITH_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    # SSE2 scalar math; never the x87 unit with its wider intermediates.
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
  # The engine's AVX2 lanes of 32 bytes never cross a call (whatever takes
  # them is inlined into its caller), so the ABI's rules for passing them,
  # which the compilers warn differ without AVX, never apply.
  target_compile_options(${target} PRIVATE -Wno-psabi)
endfunction()
