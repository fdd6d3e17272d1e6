# The defences every binary of the build is made with, the shipped ones and
# the tests alike, so that what is tested is what ships:
#   Linux    canaries in every function with an array or an address-taken
#            local (-fstack-protector-strong); the C library's checked forms
#            of copies and formatted output where a buffer's size is known
#            (-D_FORTIFY_SOURCE=2); relocations read-only once every symbol
#            is bound at load time (-z relro -z now); and, where the compiler
#            has it, x86 control-flow protection: indirect branches land only
#            on marked targets, returns checked against a shadow stack
#            (-fcf-protection). Executables are position-independent.
#   Windows  randomised load addresses over the whole 64-bit space
#            (--dynamicbase --high-entropy-va) and no executable data (--nxcompat).
# None of them touches a floating-point operation: the output keeps its bits.
# tests/CMakeLists.txt reads them back from the built files (CheckHardening.cmake).
if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  return()
endif()

include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro,-z,now)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# CET, as QUORVANELITH_HARDEN_CET: OFF without the compiler's support for
# it, CODE when the code is compiled with it, MARKED when the linked files
# carry its marks (the x86 features IBT and SHSTK) as well. A linker marks a
# file only when every object in it is marked, the C library's start files
# too; Debian 12's crti.o and crtn.o are not, so there the code has its
# landing pads but the files cannot say so.
check_c_compiler_flag(-fcf-protection QUORVANELITH_C_HAS_CF_PROTECTION)
check_cxx_compiler_flag(-fcf-protection QUORVANELITH_CXX_HAS_CF_PROTECTION)
if(QUORVANELITH_C_HAS_CF_PROTECTION AND QUORVANELITH_CXX_HAS_CF_PROTECTION)
  add_compile_options(-fcf-protection)
  include(CheckCSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fcf-protection)
  set(CMAKE_REQUIRED_LINK_OPTIONS LINKER:-z,cet-report=error)
  check_c_source_compiles("int main(void) { return 0; }" QUORVANELITH_LINKS_CET_MARKED)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(QUORVANELITH_LINKS_CET_MARKED)
    set(QUORVANELITH_HARDEN_CET MARKED)
  else()
    set(QUORVANELITH_HARDEN_CET CODE)
  endif()
else()
  set(QUORVANELITH_HARDEN_CET OFF)
endif()

# The sanitizers and the fuzzer's runtime intercept the C library's plain
# functions, not the checked ones FORTIFY calls instead, so under them it
# would hide faults rather than find them: those builds leave it out. It
# checks nothing unoptimised, where glibc only warns, so Debug leaves it out
# too. -U first, for a compiler that defines a level of its own.
if(QUORVANELITH_SANITIZE STREQUAL "" AND NOT QUORVANELITH_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(QUORVANELITH_HARDEN_FORTIFY ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  # glibc sends a variadic call (fprintf, snprintf) to its checked form only
  # where the compiler can pass the arguments on (__va_arg_pack: g++, not
  # clang 14), the va_list forms (vfprintf) always: the read-back asks which.
  include(CheckCSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=2")
  check_c_source_compiles("#include <stdio.h>\n#ifndef __va_arg_pack\n#error\n#endif\nint main(void) { return 0; }"
    QUORVANELITH_FORTIFY_VARIADIC)
  unset(CMAKE_REQUIRED_FLAGS)
else()
  set(QUORVANELITH_HARDEN_FORTIFY OFF)
endif()
