// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/CString.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iconv.h>
#include <vector>

// Fills strings by printf-style formatting and by decoding code page 932 through iconv. Format
// measures with one vsnprintf pass and writes with a second, which needs its own copy of the
// argument list. The buffer has one extra byte for the terminator, which is not stored; a failed
// measurement leaves the string empty.
void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        m_text.clear();
        return;
    }
    std::vector<char> buffer(std::size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    m_text.assign(buffer.data(), std::size_t(n));
}

CString CString::FromCodePage932(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // Without a converter the bytes are kept undecoded.
    if (cd == iconv_t(-1))
        return CString(bytes);
    std::string out;
    char buffer[256];
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, std::size_t(o - buffer));
        // E2BIG only means that the buffer is full, so the loop goes on with the remaining input.
        // After other errors one byte is skipped, or the loop would never end.
        if (r == std::size_t(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is no character
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return CString(std::move(out));
}
