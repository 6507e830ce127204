# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# What an installed Skelvor needs besides the binary and the application icons (installed by
# app/ and res/), and the Debian package built from it all with CPack (tools/dev package).
include(GNUInstallDirs)

set(res ${PROJECT_SOURCE_DIR}/res)

# What a packager says about where the package comes from. Nothing here is invented: an address
# or link that is not set is left out of the package and the metadata, and the maintainer's
# default names no one's address (.invalid is the domain reserved for that).
set(SKELVOR_MAINTAINER "Skelvor developers <nobody@skelvor.invalid>" CACHE STRING
    "The package's maintainer, as \"Name <address>\" (control file and changelog)")
set(SKELVOR_HOMEPAGE "" CACHE STRING "The project's home page (control Homepage:, metainfo)")
set(SKELVOR_BUGTRACKER "" CACHE STRING "Where to report bugs (metainfo)")
set(SKELVOR_SCREENSHOT_URL "" CACHE STRING
    "The address of a screenshot of a game, a PNG as docs/screenshot.png (metainfo)")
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

# The metainfo gets the links that are set, where AppStream places them.
file(READ ${res}/org.tolvane.skelvor.metainfo.xml metainfo)
set(links "")
if(SKELVOR_HOMEPAGE)
    string(APPEND links "  <url type=\"homepage\">${SKELVOR_HOMEPAGE}</url>\n")
endif()
if(SKELVOR_BUGTRACKER)
    string(APPEND links "  <url type=\"bugtracker\">${SKELVOR_BUGTRACKER}</url>\n")
endif()
if(SKELVOR_SCREENSHOT_URL)
    string(APPEND links "  <screenshots>
    <screenshot type=\"default\">
      <caption>A game: the runner among the turning globes</caption>
      <image>${SKELVOR_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>\n")
endif()
string(REPLACE "  <launchable " "${links}  <launchable " metainfo "${metainfo}")
file(WRITE ${PROJECT_BINARY_DIR}/package/org.tolvane.skelvor.metainfo.xml "${metainfo}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${res}/org.tolvane.skelvor.metainfo.xml)
install(FILES ${PROJECT_BINARY_DIR}/package/org.tolvane.skelvor.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(${res}/changelog ${PROJECT_BINARY_DIR}/package/changelog @ONLY)

# Manual page and changelog compressed as Debian wants them: gzip -9, without name or time stamp.
find_program(SKELVOR_GZIP gzip REQUIRED)
set(compressed "")
foreach(source ${res}/skelvor.6 ${PROJECT_BINARY_DIR}/package/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${PROJECT_BINARY_DIR}/package/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
        COMMAND ${SKELVOR_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source}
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKELVOR_MAINTAINER}")
if(SKELVOR_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SKELVOR_HOMEPAGE}")
endif()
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
