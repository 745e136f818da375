# SPDX-License-Identifier: MIT
# The version the program reports, what `cmake --install` puts in place, and
# the Debian package that CPack makes of it (`cmake --build build --target
# package`, or `cpack -G DEB` in the build folder).

target_compile_definitions(viewer PUBLIC PARCOURT_VERSION="${PROJECT_VERSION}")

# Manual pages and the Debian changelog are installed compressed, with no
# name and no time in the gzip header (`gzip -n`, the header's time is 0), so
# that two builds give the same bytes whatever the time of either.
set(PARCOURT_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/doc)
set(PARCOURT_COMPRESSED)
function(parcourt_gzip source output)
  add_custom_command(
    OUTPUT ${PARCOURT_DOC_BUILD_DIR}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PARCOURT_DOC_BUILD_DIR}/fr
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${PARCOURT_DOC_BUILD_DIR}/${output}
    DEPENDS ${source}
    VERBATIM)
  set(PARCOURT_COMPRESSED ${PARCOURT_COMPRESSED} ${PARCOURT_DOC_BUILD_DIR}/${output} PARENT_SCOPE)
endfunction()
parcourt_gzip(${PROJECT_SOURCE_DIR}/viewer/parcourt.1 parcourt.1.gz)
parcourt_gzip(${PROJECT_SOURCE_DIR}/viewer/parcourt.fr.1 fr/parcourt.1.gz)
parcourt_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian changelog.Debian.gz)
add_custom_target(parcourt_docs ALL DEPENDS ${PARCOURT_COMPRESSED})

# The copyright file in Debian's machine-readable format, with the licence
# text of LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE PARCOURT_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" PARCOURT_LICENSE_TEXT "${PARCOURT_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" PARCOURT_LICENSE_TEXT "${PARCOURT_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" PARCOURT_LICENSE_TEXT "${PARCOURT_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " PARCOURT_LICENSE_TEXT "${PARCOURT_LICENSE_TEXT}")
file(WRITE ${PARCOURT_DOC_BUILD_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: parcourt\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the PARCOURT authors\n"
  "License: Expat\n"
  " ${PARCOURT_LICENSE_TEXT}\n")

install(FILES ${PARCOURT_DOC_BUILD_DIR}/parcourt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PARCOURT_DOC_BUILD_DIR}/fr/parcourt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
install(FILES ${PARCOURT_DOC_BUILD_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parcourt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer for one file, page by page")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "PARCOURT shows one file on the terminal in a fixed 80x25 text-console grid\n"
  "with French screen texts: a title, a rule, the file's bytes one page at a\n"
  "time with a page marker, Page Up to go back, Esc to leave and an end banner.\n"
  "Bytes 128 to 255 show as code page 850 glyphs, and no byte of the file ever\n"
  "reaches the terminal as a control character. It never changes the file it\n"
  "shows; the one change it makes is that a missing name, in a directory that\n"
  "exists, is created as an empty file. It gives the terminal's settings back\n"
  "on every way out and always exits with status 0.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PARCOURT authors <parcourt@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
# A static binary needs no library at run time; the dynamic one gets its
# dependencies from dpkg-shlibdeps.
if(PARCOURT_STATIC AND NOT PARCOURT_SANITIZE AND NOT PARCOURT_FUZZ)
  set(PARCOURT_LINTIAN_OVERRIDES static)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(PARCOURT_LINTIAN_OVERRIDES dynamic)
endif()

# The files that only a Debian package has: its changelog, and what the
# package checker flags although it is meant so (each line says why). They
# are the component "debian", left out of `cmake --install` (which installs
# the rest) and added to the package, which installs both.
install(FILES ${PARCOURT_DOC_BUILD_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.${PARCOURT_LINTIAN_OVERRIDES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME parcourt
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

# Every time stamp in the package (the ar members, the tar members of the
# control and data archives) is SOURCE_DATE_EPOCH, which cmake/PackageTime.cmake
# sets at packaging time when the environment does not: the time of the
# last commit in a git checkout, else PARCOURT_PACKAGE_TIME.
set(PARCOURT_PACKAGE_TIME 1798027200 CACHE STRING
    "SOURCE_DATE_EPOCH of a package built outside a git checkout (the date of packaging/changelog.Debian's last entry)")
set(CPACK_PARCOURT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PARCOURT_PACKAGE_TIME ${PARCOURT_PACKAGE_TIME})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
include(CPack)
