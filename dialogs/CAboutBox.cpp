// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "dialogs/CAboutBox.h"

#include "res/Resource.h"

const CRuntimeClass CAboutBox::runtimeClass{"CAboutBox", nullptr, &CDialog::runtimeClass};

CAboutBox::CAboutBox() : CDialog(IDD_ABOUTBOX) {}
