# cpack -G ZIP in a Windows build makes kalvora-<version>-win64.zip with kalvora.exe,
# kalvora-convert.exe and the README in one folder, ready to unpack on a machine that has
# nothing installed; cpack -G NSIS makes the setup program kalvora-<version>-win64-setup.exe from
# NSIS.template.in beside this file. cpack -G DEB elsewhere
# makes kalvora_<version>_amd64.deb with both programs, the menu entry and the icons; its
# Depends come from dpkg-shlibdeps, so they name exactly the libraries the programs link.
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VENDOR "Das Projekt Kalvora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pitch lists for GPS navigation devices")
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME "kalvora-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generators.cmake)
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  set(CPACK_KALVORA_ICON ${PROJECT_SOURCE_DIR}/ui/images/kalvora.ico)
else()
  set(CPACK_PACKAGE_CONTACT "Das Projekt Kalvora")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "Turns ASC pitch lists (Stellplätze for motorhomes) into an editable\n"
         "Original list, and that into a CSV for the Garmin Nuevi, a plain CSV or a\n"
         "new ASC list, in a German window (kalvora) or on the command line\n"
         "(kalvora-convert).")
  # German standard dialogs, and the font whose metrics the window's layout was drawn with.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
