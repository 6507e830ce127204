// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Whether the toolkit will find a display to open a window on. Qt ends the process with an
// abort when none of its platform plugins can reach one; this looks first, the way the plugins
// would, so that the program can say so and end cleanly.

#include <string>

// Main thread, before the application object of the toolkit is made, with the values of the
// toolkit's -platform and -display options ("" when not given). True when a window can be
// opened on the platform Qt will choose (-platform, QT_QPA_PLATFORM, or its default for the
// session); otherwise reason says what was tried and why it failed, naming the display. A
// platform it cannot look into (offscreen, vnc, ...) counts as reachable. False too when a
// process limit leaves no room for the threads the toolkit starts, on which it would wait for
// good.
bool CanOpenWindow(const std::string& platformOption, const std::string& displayOption,
                   std::string& reason);
