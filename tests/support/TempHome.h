// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A throw-away home for one test: HOME and the XDG folders point into a temporary folder, so
// that nothing reaches the real home, and they are put back afterwards. The system's data
// folders are one empty folder in there too, so that a Skelvor installed on the machine does
// not show through.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

class TempHome {
public:
    TempHome() {
        for (auto& [name, saved] : m_saved) {
            if (const char* value = std::getenv(name))
                saved = value;
        }
        Set("HOME", Path());
        Set("XDG_CONFIG_HOME", Path() + "/config");
        Set("XDG_DATA_HOME", Path() + "/data");
        Set("XDG_RUNTIME_DIR", Path());
        Set("XDG_DATA_DIRS", SystemData());
    }
    ~TempHome() {
        for (const auto& [name, saved] : m_saved) {
            if (saved)
                ::setenv(name, saved->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::string Path() const { return m_dir.path().toStdString(); }
    // The folder that stands for the system's data folders.
    std::string SystemData() const { return Path() + "/system-data"; }
    static void Set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
    }
    static void Unset(const char* name) { ::unsetenv(name); }

private:
    QTemporaryDir m_dir;
    std::array<std::pair<const char*, std::optional<std::string>>, 5> m_saved{{
        {"HOME", {}},
        {"XDG_CONFIG_HOME", {}},
        {"XDG_DATA_HOME", {}},
        {"XDG_RUNTIME_DIR", {}},
        {"XDG_DATA_DIRS", {}},
    }};
};
