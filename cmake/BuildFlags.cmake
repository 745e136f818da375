# SPDX-License-Identifier: MIT
# The flags every target of the project is built with, in three groups:
# warnings, hardening, and the build's own paths kept out of what is built.

# Warnings.
add_compile_options(-Wall -Wextra)

# Hardening, as a Debian package is built: stack protector, fortified
# library calls (they need optimisation, so not in Debug, and not under the
# sanitizers, whose own checks they would hide), format checks, and a
# read-only relocation table bound at start-up. PIE is the compiler's
# default. These come first on the command line, so that the user's
# CFLAGS, CXXFLAGS and LDFLAGS (CMAKE_CXX_FLAGS, CMAKE_EXE_LINKER_FLAGS),
# which come after them, can still change any of them.
set(PARCOURT_HARDENING_COMPILE_FLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT PARCOURT_SANITIZE AND NOT PARCOURT_FUZZ)
  string(APPEND PARCOURT_HARDENING_COMPILE_FLAGS " -D_FORTIFY_SOURCE=2")
endif()
set(CMAKE_CXX_FLAGS "${PARCOURT_HARDENING_COMPILE_FLAGS} ${CMAKE_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS "-Wl,-z,relro,-z,now ${CMAKE_EXE_LINKER_FLAGS}")

# No build path in what is built. Source names in the program (the fatal
# report's error place comes from the name of the file that raised the
# error) are relative to the source root, so that the place is the same in
# every checkout; debug information names the source root ".". A build
# folder outside the source tree is named "build" in the debug information
# (one inside it is covered by the source root). The two maps never
# overlap, since the order in which they apply differs between compilers.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE PARCOURT_BINARY_DIR_INSIDE)
cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${PROJECT_SOURCE_DIR}" NORMALIZE PARCOURT_SOURCE_DIR_INSIDE)
if(NOT PARCOURT_BINARY_DIR_INSIDE AND NOT PARCOURT_SOURCE_DIR_INSIDE)
  add_compile_options(-fdebug-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
