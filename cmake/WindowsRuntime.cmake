# The C++ runtime of the Windows programs built with mingw-w64.
#
# Qt's DLLs use the shared libstdc++, so a program that links Qt must use the same one
# (corvane_qt_program marks it); every other program carries the runtime and winpthreads inside
# it (its only DLL of ours is libcsv.dll, see src/core/CMakeLists.txt).
#
# A program that links Qt also needs Qt beside it: the DLLs, the platform plugins, the style,
# the TLS and image plugins, Qt's own translations and a qt.conf that makes the program's folder
# Qt's prefix. They are copied into the build's bin folder (which is a portable copy, as on
# Linux) and installed beside the configurator.

if(NOT MINGW)
    function(corvane_qt_program target)
    endfunction()
    return()
endif()

add_link_options(
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_SHARED_RUNTIME>>>:-static>"
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_SHARED_RUNTIME>>>:-static-libgcc>"
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_SHARED_RUNTIME>>>:-static-libstdc++>")

function(corvane_qt_program target)
    set_target_properties(${target} PROPERTIES CORVANE_SHARED_RUNTIME ON)
    if(TARGET corvane_qt_runtime)
        add_dependencies(${target} corvane_qt_runtime)
    endif()
endfunction()

if(NOT CORVANE_WITH_QT)
    return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Core)
# The prefix of the Qt built for Windows: lib/cmake/Qt6 lies three levels below it.
get_filename_component(corvane_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
set(corvane_qt_dlls Qt6Core Qt6Gui Qt6Widgets Qt6Network)
if(CORVANE_BUILD_TESTS)
    list(APPEND corvane_qt_dlls Qt6Test)
endif()
set(corvane_runtime_files)
foreach(dll IN LISTS corvane_qt_dlls ITEMS libstdc++-6 libgcc_s_seh-1 libwinpthread-1)
    list(APPEND corvane_runtime_files bin/${dll}.dll)
endforeach()
# windows: the real window; offscreen: the window tests and runs without a desktop.
set(corvane_qt_plugins
    platforms/qwindows.dll platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll
    tls/qschannelbackend.dll tls/qcertonlybackend.dll
    imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll)
foreach(plugin IN LISTS corvane_qt_plugins)
    list(APPEND corvane_runtime_files plugins/${plugin})
endforeach()
foreach(file IN LISTS corvane_runtime_files)
    if(NOT EXISTS ${corvane_qt_prefix}/${file})
        message(FATAL_ERROR "Qt for Windows at ${corvane_qt_prefix} lacks ${file}")
    endif()
endforeach()

# Qt's own words (Yes, No, the standard dialogs) in the user's language, from the machine's
# Qt translations: the .qm files are the same on every system.
file(GLOB corvane_qt_translations /usr/share/qt6/translations/qtbase_*.qm)
if(NOT corvane_qt_translations)
    message(WARNING "No Qt translations in /usr/share/qt6/translations (qt6-translations-l10n): "
                    "the toolkit's own words stay English on Windows")
endif()

set(corvane_qt_conf ${CMAKE_CURRENT_BINARY_DIR}/qt.conf)
file(WRITE ${corvane_qt_conf} "[Paths]\nPrefix = .\n")

set(corvane_deployed)
foreach(file IN LISTS corvane_runtime_files)
    string(REGEX REPLACE "^bin/" "" place ${file})
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${place})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${corvane_qt_prefix}/${file} ${out}
        DEPENDS ${corvane_qt_prefix}/${file} VERBATIM)
    list(APPEND corvane_deployed ${out})
endforeach()
foreach(file IN LISTS corvane_qt_translations ITEMS ${corvane_qt_conf})
    get_filename_component(name ${file} NAME)
    if(name STREQUAL "qt.conf")
        set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/qt.conf)
    else()
        set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations/${name})
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out} DEPENDS ${file} VERBATIM)
    list(APPEND corvane_deployed ${out})
endforeach()
add_custom_target(corvane_qt_runtime DEPENDS ${corvane_deployed})

# The same beside the installed configurator (bin), without the test library.
include(GNUInstallDirs)
list(REMOVE_ITEM corvane_runtime_files bin/Qt6Test.dll)
foreach(file IN LISTS corvane_runtime_files)
    string(REGEX REPLACE "^bin/" "" place ${file})
    get_filename_component(dir ${place} DIRECTORY)
    install(FILES ${corvane_qt_prefix}/${file} DESTINATION ${CMAKE_INSTALL_BINDIR}/${dir})
endforeach()
install(FILES ${corvane_qt_translations} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)
install(FILES ${corvane_qt_conf} DESTINATION ${CMAKE_INSTALL_BINDIR})
