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
