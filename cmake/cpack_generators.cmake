# What each package of the Windows build differs in, read by cpack for each generator: the zip
# unpacks into one folder "Kalvora"; the setup program is named as one.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/Kalvora")
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
