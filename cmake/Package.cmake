# The Debian package (cpack -G DEB, or ./run package): the programs and the desktop files under
# /usr. Library dependencies come from dpkg-shlibdeps; the Qt platform plugins are a package of
# their own that no library link reveals.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune-archive-player)
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrune Archive Player developers <archive-player@kestrune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player of an audio logger server's archives")
# Debian wraps nothing itself: lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The Kestrune/Quintarel Archive Player logs in to an audio logger server,"
  "lists its archives, reads an archive's index for a date range, filters it by"
  "weekday and time of day, and plays any stretch of any recording. Stretches"
  "are collected in a cue list, saved to Kestrune Audio Files (.ap3) or mailed;"
  "connection files (.apcf) reopen a server and an archive in one step."
  ""
  "Also kestrune-cli, a command-line companion, and kestrune-logger-sim, a"
  "logger server simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
