# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it all).
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
    return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvik")
string(REGEX REPLACE "^www\\." "" corvane_mail_domain "${CORVANE_WEB_HOST}")
set(CPACK_PACKAGE_CONTACT "Norvik <support@${corvane_mail_domain}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator of the Corvane CX30512 DALI / MQTT converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Keeps configuration projects for the DALI / MQTT converter (communication settings, MQTT\n"
    "topics, DALI devices, rules and functions), compiles them into the converter's memory\n"
    "images and hands them to the updater. Includes corvane-cli, which compiles and inspects\n"
    "the same files on the command line, and Italian and German translations.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANE_HOMEPAGE}")
# dpkg-shlibdeps adds the libraries the programs link (Qt 6, pugixml, the C++ runtime); named
# here is what no program links: the Qt platform plugins the window needs at run time, and
# ping, the last way of the reachability check.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(corvane_deb_depends "iputils-ping")
if(CORVANE_WITH_QT)
    string(PREPEND corvane_deb_depends "qt6-qpa-plugins, ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${corvane_deb_depends}")
# The toolkit's own words (Yes, No, the standard dialogs) in the chosen language; without them
# those stay English and everything else still works.
if(CORVANE_WITH_QT)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
include(CPack)
