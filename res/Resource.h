// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Resource and command numbers of the program.

#include "platform/base/WinTypes.h"

inline constexpr UINT IDR_MAINFRAME = 128; // menu, accelerators, document string, icon
inline constexpr UINT IDR_SKELVTYPE = 129; // the document icon
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_OPTION = 148;
inline constexpr UINT IDB_GLOBE_FIRST = 130; // globe frames 130 to 147
inline constexpr int kGlobeFrames = 18;

// Controls of the Option dialog.
inline constexpr UINT IDC_GLOBES = 1000;
inline constexpr UINT IDC_SPIN = 1001;
inline constexpr UINT IDC_GLOBE_PRIORITY = 1002;
inline constexpr UINT IDC_RUNNER_PRIORITY = 1003;
inline constexpr UINT IDC_PRIORITY_HELP = 1004;

inline constexpr UINT ID_STARTSTOP = 32785;
inline constexpr UINT ID_OPTION = 32795;

// The threads window (--watch): its title, the table's name and columns, and its other texts.
inline constexpr UINT IDS_THREADS_TITLE = 300;
inline constexpr UINT IDS_THREADS_TABLE = 301;
inline constexpr UINT IDS_THREADS_COLUMNS = 302; // the headers between '|', broken at '\n'
inline constexpr UINT IDS_THREADS_REFUSED = 303;
inline constexpr UINT IDS_THREADS_NOT_COUNTED = 304;
inline constexpr UINT IDS_THREADS_LOAD_NAME = 305;  // %d: the last busy thread's number
inline constexpr UINT IDS_THREADS_LOAD_COUNT = 306; // %d: how many
inline constexpr UINT IDS_THREADS_CPUS = 307;       // %d CPUs, then the busy threads' part
inline constexpr UINT IDS_THREADS_ONE_CPU = 308;
inline constexpr UINT IDS_THREADS_BUSY = 309; // %d: the busy threads
inline constexpr UINT IDS_THREADS_NOT_ALL_BUSY = 310;
inline constexpr UINT IDS_THREADS_CHART = 311;
inline constexpr UINT IDS_THREADS_CHART_UNIT = 312;
inline constexpr UINT IDS_THREADS_CHART_NOW = 313; // the chart's newest values, for a reader
