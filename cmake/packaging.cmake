# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian package made from it
# (scripts/package.sh). Included after every target exists.
include(GNUInstallDirs)

set(ORMEL_DEB_MAINTAINER "The Ormel Cut developers <ormelcut@example.org>")
set(ORMEL_DEB_RELEASE 1)
option(ORMEL_DEBIAN_DOCS "Install the Debian changelog (set by scripts/package.sh)" OFF)

install(TARGETS ormelcut_tool vexplot-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ormelcut_window)
  # Started by ormelcut-tool, never by a user.
  install(TARGETS ormelcut_window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ormelcut)
endif()

set(ormel_share ${CMAKE_INSTALL_DATADIR}/ormelcut)
set(ormel_doc ${CMAKE_INSTALL_DATADIR}/doc/ormelcut)

# Examples, and every cutter family's configuration folder as it stands.
foreach(dir jobs svg)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${dir})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${dir} DESTINATION ${ormel_share}/examples)
  endif()
endforeach()
file(GLOB ormel_families LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/plugin_config/*)
foreach(dir IN LISTS ormel_families)
  if(IS_DIRECTORY ${dir})
    install(DIRECTORY ${dir} DESTINATION ${ormel_share}/profiles)
  endif()
endforeach()

# Desktop integration.
install(FILES ${PROJECT_SOURCE_DIR}/data/ormelcut.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/ormelcut-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ormelcut.xml)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/ormelcut.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/ormelcut.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages and the changelog, compressed as Debian wants them (-n: no
# name or time stamp, so the same source gives the same bytes).
set(ormel_gz_dir ${PROJECT_BINARY_DIR}/compressed)
set(ormel_gz)
function(ormel_gzip source name)
  set(out ${ormel_gz_dir}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ormel_gz_dir}/${name}
    COMMAND gzip -9nf ${ormel_gz_dir}/${name}
    DEPENDS ${source} VERBATIM)
  set(ormel_gz ${ormel_gz} ${out} PARENT_SCOPE)
endfunction()
foreach(page ormelcut-tool vexplot-convert)
  ormel_gzip(${PROJECT_SOURCE_DIR}/doc/man/${page}.1 ${page}.1)
  install(FILES ${ormel_gz_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(ORMEL_DEB_VERSION ${PROJECT_VERSION}-${ORMEL_DEB_RELEASE})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
ormel_gzip(${PROJECT_BINARY_DIR}/debian/changelog.Debian changelog.Debian)
if(ORMEL_DEBIAN_DOCS)
  install(FILES ${ormel_gz_dir}/changelog.Debian.gz DESTINATION ${ormel_doc})
endif()
add_custom_target(ormel_compressed_docs ALL DEPENDS ${ormel_gz})

# The licence as a machine-readable Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ormel_license)
string(REGEX REPLACE "\n$" "" ormel_license "${ormel_license}")
string(REGEX REPLACE "\n\n" "\n.\n" ormel_license "${ormel_license}")
string(REGEX REPLACE "\n" "\n " ormel_license "${ormel_license}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Ormel Cut

Files: *
Copyright: 2026 The Ormel Cut developers
License: Expat
 ${ormel_license}
")
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${ormel_doc})

# Debian package: cpack -G DEB in a build configured with prefix /usr.
set(CPACK_PACKAGE_NAME ormelcut)
set(CPACK_PACKAGE_VENDOR "The Ormel Cut developers")
set(CPACK_PACKAGE_CONTACT "${ORMEL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut tool for vinyl and die cutters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORMEL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORMEL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own buttons and dialogs in the window's languages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# libvexplot.so.N lies where the loader looks: refresh its cache through
# libc's trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the first line; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ormel Cut reads a cut job (vector paths with colours, dash patterns and
scan-and-cut areas), converts it into cutter command text (HPGL and two
cutter-family dialects), previews it and sends it to the cutter over a USB
printer port, a serial port or TCP. It also converts without a window.

The package holds ormelcut-tool, vexplot-convert, the vexplot engine as a
shared library with its C header, pkg-config file and CMake package, the
cutter-family profiles and example jobs.")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
