# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# What an installed Skelvor needs besides the binary and the application icons (installed by
# app/ and res/), and the Debian package built from it all with CPack (tools/dev package).
include(GNUInstallDirs)

set(res ${PROJECT_SOURCE_DIR}/res)
# The desktop entry names the installed binary by its full path: a session's PATH need not hold
# the games folder (root's does not), and the run-time registration recognises the entry by it.
file(READ ${res}/skelvor.desktop entry)
string(REPLACE "\nExec=skelvor " "\nExec=${CMAKE_INSTALL_PREFIX}/${SKELVOR_INSTALL_BINDIR}/skelvor " entry "${entry}")
file(WRITE ${PROJECT_BINARY_DIR}/package/skelvor.desktop "${entry}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${res}/skelvor.desktop)
install(FILES ${PROJECT_BINARY_DIR}/package/skelvor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${res}/skelvor-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME skelvor.xml)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${res}/icons/icon129-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
        RENAME application-x-skelvor.png)
endforeach()
install(FILES ${res}/org.tolvane.skelvor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual page and changelog compressed as Debian wants them: gzip -9, without name or time stamp.
find_program(SKELVOR_GZIP gzip REQUIRED)
set(compressed "")
foreach(source skelvor.6 changelog)
    set(output ${PROJECT_BINARY_DIR}/package/${source}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
        COMMAND ${SKELVOR_GZIP} -9nc ${res}/${source} > ${output}
        DEPENDS ${res}/${source}
        VERBATIM)
    list(APPEND compressed ${output})
endforeach()
add_custom_target(skelvor_package_files ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/package/skelvor.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/skelvor)
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz ${res}/copyright DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small game about multithreaded drawing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Skelvor is a small single-window game whose real subject is multithreaded
drawing. Start a game and the runner, a small blue dot, sets off across the
play field; steer it with the arrow keys. Every five seconds a turning globe
appears, and the game ends as soon as the runner runs into one or into the
edge of the field.

Every animated thing has a worker thread of its own: the runner and each
globe paint on one shared drawing surface under one lock, and a short phrase
of music loops on a MIDI output. The Options dialog sets the number of globes
and the scheduling priority of the runner and globe threads, so that their
effect on a shared display can be watched.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Skelvor developers <skelvor@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, but used at run time: the built-in synthesizer's SoundFont, the desktop's sounds,
# native Wayland, fonts for the Japanese texts, and the toolkit's own texts in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "timgm6mb-soundfont, libcanberra-pulse, sound-theme-freedesktop, qt6-wayland, fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
