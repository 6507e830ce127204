# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Writes OUTPUT, a C++ source that holds the bytes of each file of FILES (a ;-list of
# "kind:id:size:path") and a function that adds them all to a resource module.
set(body "")
set(adds "")
set(n 0)
foreach(item ${FILES})
    string(REPLACE ":" ";" parts "${item}")
    list(GET parts 0 kind)
    list(GET parts 1 id)
    list(GET parts 2 size)
    list(GET parts 3 path)
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char kData${n}[] = {${bytes}};\n")
    if(kind STREQUAL "icon")
        string(APPEND adds "    module.AddIcon(${id}, ${size}, kData${n});\n")
    else()
        string(APPEND adds "    module.AddBitmap(${id}, kData${n});\n")
    endif()
    math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the files in res/: do not edit.\n#include \"res/EmbeddedResources.h\"\n\nnamespace {\n${body}} // namespace\n\nvoid AddEmbeddedResources(CResourceModule& module) {\n${adds}    (void)module;\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
