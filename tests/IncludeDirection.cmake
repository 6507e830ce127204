# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Checks the includes of the program's folders (cmake -DSOURCE_DIR=... -P IncludeDirection.cmake):
# each folder includes only its own headers and those of the folders below it,
#   app -> view -> threads, music, dialogs -> res -> platform,
# and outside platform/ no header but the C++ standard library's, written without ".h".
# And platform/ names no program: no string in it says the program's name.
# The build already refuses such an include in a source file (each library sees only what it
# links); this also covers headers that only a folder above includes.
cmake_minimum_required(VERSION 3.25)
set(allowed_platform platform)
set(allowed_res res platform)
set(allowed_threads threads res platform)
set(allowed_music music res platform)
set(allowed_dialogs dialogs res platform)
set(allowed_view view threads music dialogs res platform)
set(allowed_app app view threads music dialogs res platform)

# Inside platform/: the folders that stand on their own. base/, kernel/ and trace/ also know no
# Qt; trace/ knows nothing but the standard library and POSIX.
set(allowed_platform_base base)
set(allowed_platform_trace trace)
set(allowed_platform_kernel base kernel trace)
set(allowed_platform_shell base kernel shell trace)

set(failures "")
foreach(folder platform res threads music dialogs view app)
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(path ${files})
        file(RELATIVE_PATH name ${SOURCE_DIR} ${path})
        if(folder STREQUAL "platform")
            file(STRINGS ${path} named REGEX "\"[^\"]*[Ss][Kk][Ee][Ll][Vv]")
            foreach(line ${named})
                string(STRIP "${line}" line)
                string(APPEND failures "${name}: ${line} (platform/ names no program: the program passes its names in)\n")
            endforeach()
        endif()
        file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${lines})
            if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
                if(NOT CMAKE_MATCH_1 IN_LIST allowed_${folder})
                    string(APPEND failures "${name}: ${line} (${folder}/ must not know ${CMAKE_MATCH_1}/)\n")
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*\"")
                string(APPEND failures "${name}: ${line} (name the folder: \"folder/Name.h\")\n")
            elseif(NOT folder STREQUAL "platform" AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
                set(header ${CMAKE_MATCH_1})
                if(header MATCHES "[./]" OR header MATCHES "^Q")
                    string(APPEND failures "${name}: ${line} (only platform/ uses Qt, POSIX and other libraries)\n")
                endif()
            endif()
            set(part "")
            if(name MATCHES "^platform/([a-z]+)/")
                set(part ${CMAKE_MATCH_1})
            endif()
            if(DEFINED allowed_platform_${part})
                if(line MATCHES "#[ \t]*include[ \t]*\"platform/([a-z]+)/")
                    if(NOT CMAKE_MATCH_1 IN_LIST allowed_platform_${part})
                        string(APPEND failures "${name}: ${line} (platform/${part}/ must not know platform/${CMAKE_MATCH_1}/)\n")
                    endif()
                elseif(part MATCHES "^(base|kernel|trace)$" AND line MATCHES "#[ \t]*include[ \t]*<Q")
                    string(APPEND failures "${name}: ${line} (platform/${part}/ knows no Qt)\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Against the layers of the code:\n${failures}")
endif()
