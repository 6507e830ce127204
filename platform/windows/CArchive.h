// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The stream a document serialises through: storing into or loading from one open file.

#include "platform/base/WinTypes.h"

#include <cstdio>

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    CArchive(std::FILE* file, Mode mode) : m_file(file), m_mode(mode) {}
    BOOL IsStoring() const { return m_mode == store; }
    BOOL IsLoading() const { return m_mode == load; }
    std::FILE* File() const { return m_file; }

private:
    std::FILE* m_file;
    Mode m_mode;
};
