// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A benchmark's command line: the options it names, each followed by its value, and the rest in
// order for whoever reads them next.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class BenchArgs {
public:
    // "--name value" for each name in named; an option without a value, and anything else, goes
    // to Rest().
    BenchArgs(int argc, char** argv, std::initializer_list<const char*> named);

    // The value of option name, or fallback where it was not given.
    double Number(const std::string& name, double fallback) const;
    int Count(const std::string& name, int fallback) const;
    // The text of option name, or null where it was not given.
    const char* Text(const std::string& name) const;
    const std::vector<std::string>& Rest() const { return m_rest; }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_rest;
};
