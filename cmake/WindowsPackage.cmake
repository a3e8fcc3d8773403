# The Windows installer: `cpack -G NSIS` in a build folder (scripts/package-windows does it all,
# with makensis from Debian's nsis package). The programs go to bin, the languages to
# share\corvane\LANGUAGE and the updater to libexec\corvane, the layout the configurator
# recognises as an installation, so the user's files go to %LOCALAPPDATA%\Corvane. Qt's DLLs and
# plugins go beside the configurator (cmake/WindowsRuntime.cmake).

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvik")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator of the Corvane CX30512 DALI / MQTT converter")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Corvane CX30512")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Corvane CX30512")
set(CPACK_PACKAGE_FILE_NAME "corvane-${PROJECT_VERSION}-win64-setup")
set(CPACK_PACKAGE_EXECUTABLES corvane "Corvane CX30512")
set(CPACK_STRIP_FILES ON)
# A 64-bit installer into the 64-bit Program Files (the programs are 64-bit only).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Corvane CX30512")
set(CPACK_NSIS_PACKAGE_NAME "Corvane CX30512")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\corvane.exe")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/icons/corvane.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/icons/corvane.ico)
set(CPACK_NSIS_URL_INFO_ABOUT "${CORVANE_HOMEPAGE}")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A fixed code, so that WiX installers of later versions replace this one.
set(CPACK_WIX_UPGRADE_GUID "6C1F0E52-3B7A-4F0E-9D43-2E5A8C7B1D90")
include(CPack)
