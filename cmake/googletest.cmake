# Provides GTest::gtest and GTest::gtest_main for tests/CMakeLists.txt.
#
# Native builds use the installed GoogleTest (find_package). A cross build
# cannot link the build machine's libgtest, so it compiles GoogleTest from its
# source tree (Debian's googletest package puts it in /usr/src/googletest) with
# the same compiler and flags as the program.

if(CMAKE_CROSSCOMPILING)
  set(stukel_gtest_from_source_default ON)
else()
  set(stukel_gtest_from_source_default OFF)
endif()
option(STUKEL_GTEST_FROM_SOURCE "Build GoogleTest from its source tree instead of using an installed one"
       ${stukel_gtest_from_source_default})
set(STUKEL_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest source tree used when STUKEL_GTEST_FROM_SOURCE is ON")

if(STUKEL_GTEST_FROM_SOURCE)
  if(NOT EXISTS ${STUKEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${STUKEL_GTEST_SOURCE_DIR} "
                        "(install Debian's googletest package or set STUKEL_GTEST_SOURCE_DIR)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # MSVC: link GoogleTest against the same C runtime as the program.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${STUKEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest 1.11 and later define these aliases themselves; older trees do not.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# gtest_discover_tests() lists the tests by running each test executable.
# In a cross build that needs Wine, so do it when ctest runs rather than after
# every link: building then works without Wine installed.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
