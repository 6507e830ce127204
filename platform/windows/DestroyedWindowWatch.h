// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Any client of the X window system may destroy any window (as `xdotool windowclose` does); Qt
// does not notice when that happens to one of ours. This watch does. Platform layer only.

#include <functional>

class QWidget;

// Main thread: calls onGone, from the event loop and once, when another client destroys the
// native window of widget (a top-level widget) while the widget lives on. Only on X11;
// elsewhere it does nothing.
void WatchForDestroyedWindow(QWidget* widget, std::function<void()> onGone);
