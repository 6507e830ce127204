# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Checks that each folder's CMakeLists.txt names every source file of its folder
# (cmake -DSOURCE_DIR=... -P ListedFiles.cmake): a library's missing file shows at link time, but
# a test or an end-to-end script left out of tests/CMakeLists.txt would silently never run.
cmake_minimum_required(VERSION 3.25)

set(failures "")
# "folder|patterns": the patterns (comma-separated) of its files, relative to it; a sub-folder with a CMakeLists.txt of
# its own is checked on its own.
set(checks
    "app|*.cpp" "res|*.cpp" "music|*.cpp" "dialogs|*.cpp" "view|*.cpp" "threads|*.cpp"
    "platform|*/*.cpp" "bench|*.cpp" "bench/support|*.cpp" "tests/dbus|*.cpp" "tests/viewhook|*.cpp"
    "tests|support/*.cpp,*/*_test.cpp,*/*/*_test.cpp,e2e/*_e2e.py,docs/*_test.py")
foreach(check ${checks})
    string(REPLACE "|" ";" parts "${check}")
    list(POP_FRONT parts folder)
    string(REPLACE "," ";" parts "${parts}")
    file(READ ${SOURCE_DIR}/${folder}/CMakeLists.txt listing)
    foreach(pattern ${parts})
        file(GLOB files RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/${pattern})
        foreach(file ${files})
            # Named by its path, or (a benchmark, a test program) by its name alone.
            get_filename_component(name ${file} NAME_WE)
            string(FIND "${listing}" "${file}" at_path)
            string(REGEX MATCH "[ (]${name}[ )\n]" at_name "${listing}")
            if(at_path EQUAL -1 AND NOT at_name)
                list(APPEND failures "${folder}/CMakeLists.txt does not name ${file}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
