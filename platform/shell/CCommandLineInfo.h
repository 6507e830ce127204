// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The program's command line: what the shell asked for and the file it named.
//
//   program [--help | --version] [--trace FILE] [--stats] [--watch] [--cpus LIST] [--load N]
//           [TOOLKIT OPTION]... [--] [FILE]
//
// The toolkit's own options (-platform NAME, -display DISPLAY, -style STYLE, ...; see
// ToolkitOptionNames) may stand anywhere before "--", each value after a space or an "=". They
// are set apart for the toolkit, which gets them in the form it takes. A file that one of them
// names (-stylesheet, -qwindowicon) must be a regular file of at most kMaxToolkitFileBytes.

#include "platform/base/CString.h"

#include <cstdio>
#include <vector>

class CCommandLineInfo {
public:
    enum Command {
        FileNew,       // no file: start with a new document
        FileOpen,      // open m_strFileName
        FileNothing,   // start without a document
        AppHelp,       // print the usage text and end with exit code 0
        AppVersion,    // print the version and end with exit code 0
        AppUsageError, // print m_strError and a hint to stderr and end with exit code 2
    };

    // Main thread. The arguments after the program name.
    void Parse(const std::vector<CString>& arguments);
    // Main thread. Arguments as main got them, argv[0] the program; unlike the application's
    // argument list this keeps file names that are no valid UTF-8 byte for byte.
    void Parse(int argc, const char* const* argv);

    // Any thread. Whether the command line asks only for an answer that needs no window and no
    // sound (AppHelp, AppVersion, AppUsageError).
    bool AnswersOnly() const;
    // Main thread. The value of the toolkit option NAME ("-platform") on the command line, the
    // last one given; empty when none is.
    CString ToolkitValue(const char* name) const;
    // Any thread. The toolkit options the toolkit knows, each with its leading dash; those of them
    // that take a value also take it after an "=".
    static std::vector<CString> ToolkitOptionNames();

    // Main thread. For AppHelp, AppVersion and AppUsageError prints what belongs on out or err
    // and returns the exit code; for the other commands prints nothing and returns -1.
    int PrintInformation(std::FILE* out, std::FILE* err) const;

    // The program's usage text, printed for --help (see ProgramInfo).
    static CString UsageText();
    // The program's name and version, as in "Name 1.0".
    static CString VersionText();

    Command m_nShellCommand = FileNew;
    // For FileOpen: the file, made absolute.
    CString m_strFileName;
    // For AppUsageError: what was wrong.
    CString m_strError;

    // Watching the threads: the trace file to write (empty for none), whether to print the
    // summary at exit, whether to show the threads live in a window of their own, the CPUs to
    // confine the process to (empty for no confinement) and the number of busy threads to start.
    CString m_strTraceFile;
    bool m_bStats = false;
    bool m_bWatch = false;
    std::vector<int> m_cpus;
    int m_nLoad = 0;

    // The toolkit options found, in their order, in the form the toolkit takes: each value an
    // argument of its own after its option ("-platform", "offscreen", "-reverse").
    std::vector<CString> m_toolkitArguments;

    static constexpr int kMaxLoad = 256;
    static constexpr long long kMaxToolkitFileBytes = 4LL << 20;

private:
    // Main thread, from Parse. Takes the toolkit option at arguments[i] (and its value, moving i
    // on to it); false when arguments[i] is none.
    bool TakeToolkitOption(const std::vector<CString>& arguments, std::size_t& i);
};
