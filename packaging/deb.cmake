# The Debian package: `cpack -G DEB` in a build tree (`make deb` at the top
# makes a Release build for it) gives lookat_<version>-1_<arch>.deb, the
# binary stripped, its manual page compressed, the copyright and the Debian
# changelog beside them, and dependencies as dpkg-shlibdeps finds them.
# Included from the top-level CMakeLists.txt after the install rules.

# ---- what only the package holds --------------------------------------------

# gzip -9n: the best compression, and neither the file's name nor its time in
# the header, so the same sources give the same bytes.
set(LOOKAT_DEB_FILES ${CMAKE_BINARY_DIR}/deb-files)
add_custom_command(
  OUTPUT ${LOOKAT_DEB_FILES}/lookat.1.gz ${LOOKAT_DEB_FILES}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOKAT_DEB_FILES}
  COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh
          ${CMAKE_SOURCE_DIR}/man/lookat.1 ${LOOKAT_DEB_FILES}/lookat.1.gz
  COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh
          ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
          ${LOOKAT_DEB_FILES}/changelog.Debian.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/man/lookat.1 ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(lookat_deb_files ALL
  DEPENDS ${LOOKAT_DEB_FILES}/lookat.1.gz ${LOOKAT_DEB_FILES}/changelog.Debian.gz)

# The copyright in the machine-readable form Debian reads, the licence's text
# taken from LICENSE so the two cannot drift apart: everything from its
# permission notice on, each line indented by one space and a blank line
# written as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LOOKAT_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
string(FIND "${LOOKAT_LICENSE}" "Permission is hereby granted" LOOKAT_NOTICE_AT)
if(LOOKAT_NOTICE_AT LESS 0)
  message(FATAL_ERROR "LICENSE has no permission notice to put in the copyright")
endif()
string(SUBSTRING "${LOOKAT_LICENSE}" ${LOOKAT_NOTICE_AT} -1 LOOKAT_NOTICE)
string(STRIP "${LOOKAT_NOTICE}" LOOKAT_NOTICE)
string(REPLACE "\n\n" "\n.\n" LOOKAT_NOTICE "${LOOKAT_NOTICE}")
string(REPLACE "\n" "\n " LOOKAT_NOTICE "${LOOKAT_NOTICE}")
set(LOOKAT_MAINTAINER "The LOOKAT authors <lookat@example.org>")
file(WRITE ${LOOKAT_DEB_FILES}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: lookat
Upstream-Contact: ${LOOKAT_MAINTAINER}

Files: *
Copyright: 2026 The LOOKAT authors
License: Expat
 ${LOOKAT_NOTICE}
")

# Their own component, left out of a plain `cmake --install`, which installs
# the manual page as it is.
install(FILES ${LOOKAT_DEB_FILES}/lookat.1.gz
        DESTINATION share/man/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${LOOKAT_DEB_FILES}/copyright ${LOOKAT_DEB_FILES}/changelog.Debian.gz
        DESTINATION share/doc/lookat COMPONENT debian EXCLUDE_FROM_ALL)

# ---- the package ------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lookat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of the binary and the Debian files; the plain manual page is
# left out, the compressed one stands for it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL viewer debian)
# lookat_<version>-<release>_<arch>.deb, the architecture from
# dpkg --print-architecture.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME lookat)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LOOKAT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links, as dpkg-shlibdeps finds them. ncurses-base,
# where the common terminal types' entries are, is essential and needs no
# mention; ncurses-term has the rarer ones.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ncurses-term)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"full-screen read-only text-file viewer for the terminal
LOOKAT shows a text file in a single-line frame over 80 columns, the file's
name centred in the top border, and pages and scrolls it with the keys and
the mouse; Esc leaves and puts the terminal back as it was.
It holds only a 10240-byte window of the file in memory whatever the file's
size, so a 10 GB log opens as fast as a 1 KB note, and it shows every byte as
its code page 437 glyph, so no file can send control sequences to the
terminal.")
include(CPack)
