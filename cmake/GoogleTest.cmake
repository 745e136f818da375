# SPDX-License-Identifier: MIT
# GoogleTest for the tests: an installed one where there is one, else built
# here from the sources that Debian's `googletest` package puts in
# /usr/src/googletest. Sets PARCOURT_HAVE_GTEST; the targets are always
# GTest::gtest and GTest::gtest_main.

set(PARCOURT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build when no installed GoogleTest is found")

find_package(GTest QUIET)
if(GTest_FOUND)
  set(PARCOURT_HAVE_GTEST ON)
  message(STATUS "GoogleTest: installed ${GTest_VERSION}")
elseif(EXISTS ${PARCOURT_GTEST_SOURCE_DIR}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PARCOURT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its code is not held to the project's warnings (they are added after
  # this file), nor turned into errors when CI asks that of the project's
  # own; SYSTEM above keeps its headers quiet in the tests.
  foreach(library gtest gtest_main)
    set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  set(PARCOURT_HAVE_GTEST ON)
  message(STATUS "GoogleTest: built from ${PARCOURT_GTEST_SOURCE_DIR}")
else()
  set(PARCOURT_HAVE_GTEST OFF)
  message(STATUS "GoogleTest not found (neither installed nor in ${PARCOURT_GTEST_SOURCE_DIR}): "
                 "tests are off, only the viewer is built")
endif()
