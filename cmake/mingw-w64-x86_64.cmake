# Cross-builds the Windows x86-64 DLL on Debian with its mingw-w64 compilers
# (packages g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64):
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# or: cmake --preset windows
# The posix thread model is the one whose libstdc++ has std::thread and
# std::mutex; the C runtime is msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quorv_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quorv_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quorv_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_quorv_triple}-windres)
# Named here because CMake does not derive the binutils prefix from a
# compiler name that ends in -posix; the host's own tools cannot read PE files.
set(CMAKE_AR ${_quorv_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_quorv_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${_quorv_triple}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_quorv_triple}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${_quorv_triple}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_quorv_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build carries its own C++ runtime, so that it runs
# on a bare Windows (or under wine) with nothing beside it but the module.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine, in a wine prefix of the build tree's own
# (cmake/wine.sh says how; start its server before ctest for speed).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${CMAKE_BINARY_DIR}/wineprefix run)
endif()
