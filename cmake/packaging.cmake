# cpack -G ZIP in a Windows build makes kalvora-<version>-win64.zip with kalvora.exe,
# kalvora-convert.exe and the German guide (Anleitung.html with its pictures) in one folder, ready to unpack on a machine that has
# nothing installed; cpack -G NSIS makes the setup program kalvora-<version>-win64-setup.exe from
# NSIS.template.in beside this file. cpack -G DEB elsewhere
# makes kalvora_<version>_amd64.deb with both programs, the menu entry and the icons; its
# Depends come from dpkg-shlibdeps, so they name exactly the libraries the programs link.
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VENDOR "Das Projekt Kalvora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pitch lists for GPS navigation devices")
# The users' guide, a German page with its pictures beside it.
set(KALVORA_GUIDE ${PROJECT_SOURCE_DIR}/docs/anleitung.html)
set(KALVORA_GUIDE_PICTURES ${PROJECT_SOURCE_DIR}/docs/anleitung/)
if(WIN32)
  install(FILES ${KALVORA_GUIDE} DESTINATION . RENAME Anleitung.html)
  # The MIT terms that the guide names, under a name that Windows opens in its editor.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${KALVORA_GUIDE_PICTURES} DESTINATION anleitung FILES_MATCHING PATTERN "*.png")
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME "kalvora-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generators.cmake)
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  set(CPACK_KALVORA_ICON ${PROJECT_SOURCE_DIR}/ui/images/kalvora.ico)
else()
  # The address to which the package's users write; a build for a distribution sets its own.
  set(KALVORA_MAINTAINER "Das Projekt Kalvora <kalvora@example.org>"
      CACHE STRING "The Debian package's maintainer, with a contact address")
  set(CPACK_PACKAGE_CONTACT "${KALVORA_MAINTAINER}")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "Turns pitch lists (Stellplätze for motorhomes) in ASC, GPX, KML or Garmin\n"
         "CSV into an editable Original list, and that into a CSV for the Garmin\n"
         "Nuevi, a plain CSV, a new ASC list, a GPI of points of interest for any\n"
         "Garmin (written onto a connected one) or a GPX for other apps, in a German\n"
         "window (kalvora) or on the command line (kalvora-convert).")
  # German standard dialogs, and the font whose metrics the window's layout was drawn with.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

  # What Debian asks of every package beside the programs: the manual pages, the copyright with
  # the licence, and the changelog, compressed as Debian compresses them.
  set(docs ${PROJECT_SOURCE_DIR}/docs)
  set(packed ${PROJECT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${packed})
  set(packed_files)
  # The manual pages carry the project's version, filled in here.
  foreach(page kalvora.1 kalvora-convert.1)
    configure_file(${docs}/man/${page}.in ${packed}/${page} @ONLY)
  endforeach()
  foreach(source ${packed}/kalvora.1 ${packed}/kalvora-convert.1 ${docs}/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${packed}/${name}.gz
      COMMAND gzip -9nc ${source} > ${packed}/${name}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND packed_files ${packed}/${name}.gz)
  endforeach()
  add_custom_target(kalvora_package_files ALL DEPENDS ${packed_files})
  install(FILES ${packed}/kalvora.1.gz ${packed}/kalvora-convert.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The licence's text from its "Permission" on, as the copyright format wants it indented.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission" permission)
  string(SUBSTRING "${licence}" ${permission} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n" ";" licence_lines "${licence}")
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND copyright "Upstream-Name: kalvora\n\nFiles: *\n")
  string(APPEND copyright "Copyright: 2026 Das Projekt Kalvora\nLicense: Expat\n")
  foreach(line IN LISTS licence_lines)
    if(line STREQUAL "")
      string(APPEND copyright " .\n")
    else()
      string(APPEND copyright " ${line}\n")
    endif()
  endforeach()
  file(WRITE ${packed}/copyright "${copyright}")
  install(FILES ${packed}/copyright ${packed}/changelog.gz ${KALVORA_GUIDE}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kalvora)
  install(DIRECTORY ${KALVORA_GUIDE_PICTURES}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kalvora/anleitung
          FILES_MATCHING PATTERN "*.png")
endif()
include(CPack)
