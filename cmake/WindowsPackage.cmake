# The Windows installer: `cpack -G NSIS` (or WIX) in a build folder. The programs go to bin,
# the languages to share\corvane\LANGUAGE and the updater to libexec\corvane, the layout the
# configurator recognises as an installation; Qt's DLLs and plugins are put beside the
# configurator by Qt's deployment script at install time (src/app).

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvik")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator of the Corvane CX30512 DALI / MQTT converter")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Corvane CX30512")
set(CPACK_PACKAGE_EXECUTABLES corvane "Corvane CX30512")
set(CPACK_NSIS_DISPLAY_NAME "Corvane CX30512")
set(CPACK_NSIS_URL_INFO_ABOUT "http://${CORVANE_WEB_HOST}/")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A fixed code, so that WiX installers of later versions replace this one.
set(CPACK_WIX_UPGRADE_GUID "6C1F0E52-3B7A-4F0E-9D43-2E5A8C7B1D90")
include(CPack)
