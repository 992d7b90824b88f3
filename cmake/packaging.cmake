# cpack -G ZIP in a Windows build makes kalvora-<version>-win64.zip with kalvora-convert.exe and
# the README, ready to unpack on a machine that has nothing installed.
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VENDOR "Kalvora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pitch lists for GPS navigation devices")
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kalvora-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
include(CPack)
