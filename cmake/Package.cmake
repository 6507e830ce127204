# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# What an installed Skelvor needs besides the binary and the application icons (installed by
# app/ and res/). The Debian package (debian/, tools/dev package) is built from these install
# rules; its control data, copyright file and changelog are in debian/.
include(GNUInstallDirs)

set(res ${PROJECT_SOURCE_DIR}/res)

# What a packager says about where the program comes from. Nothing here is invented: an address
# or link that is not set is left out of the metadata.
set(SKELVOR_HOMEPAGE "" CACHE STRING "The project's home page (metainfo)")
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
install(FILES ${res}/skelvor.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
