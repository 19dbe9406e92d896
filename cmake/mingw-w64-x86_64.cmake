# Cross build for 64-bit Windows from Linux with MinGW-w64 (Debian package
# g++-mingw-w64-x86-64-posix). Tests run under Wine through CMake's emulator
# hook, so plain `ctest` works in the build directory.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model is the one whose libstdc++ has std::thread, std::mutex
# and friends (GoogleTest uses them); the win32 variant of GCC 12 lacks them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STUKEL_MINGW_TRIPLE x86_64-w64-mingw32)

# GoogleTest's own CMake project enables C as well as C++, so both are set.
find_program(CMAKE_C_COMPILER NAMES ${STUKEL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${STUKEL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${STUKEL_MINGW_TRIPLE}-windres)

# Look for headers and libraries only in the MinGW sysroot, programs only on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${STUKEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static executables: no libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll needed next to the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Run cross-built executables (ctest, gtest_discover_tests) under Wine.
# `wine` is the front end everywhere; Debian's wine64 package installs only
# that one on PATH (the 64-bit loader itself is /usr/lib/wine/wine64).
find_program(STUKEL_WINE NAMES wine wine64)
# wine-run.sh sets WINEDEBUG=-all unless already set and keeps the
# wineserver from holding ctest's output pipes open.
if(STUKEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${STUKEL_WINE})
endif()
