// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Text of the framework: UTF-8 bytes. Texts the program keeps in code page 932 are turned into
// a CString with FromCodePage932 before they are shown.

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(std::string text) : m_text(std::move(text)) {}
    CString(std::string_view text) : m_text(text) {}

    // printf-style formatting into this string.
    [[gnu::format(printf, 2, 3)]] void Format(const char* format, ...);
    // Code page 932 (Shift-JIS) bytes decoded to text; undecodable bytes become U+FFFD.
    static CString FromCodePage932(std::string_view bytes);

    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    bool operator==(const CString&) const = default;
    bool operator==(const char* other) const { return m_text == (other ? other : ""); }
    CString& operator+=(std::string_view more) {
        m_text += more;
        return *this;
    }
    friend CString operator+(const CString& a, std::string_view b) {
        return CString(a.m_text + std::string(b));
    }

private:
    std::string m_text;
};
