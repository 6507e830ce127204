// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The error boxes of actions that others ask for at a rate of their choosing (files handed over
// by later starts), at most one on the screen at a time. The boxes an action asks for are not
// shown while it runs but gathered; one box shows them once the action is over and no box of
// these is open; what fails while it is open goes into the next. A box holds at most
// kMaxTexts texts and a line that counts the rest, so a flood costs one box and bounded memory.

#include "platform/base/CString.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;

class GatheredErrorBox {
public:
    // Main thread, with the application object alive.
    GatheredErrorBox();
    ~GatheredErrorBox();
    GatheredErrorBox(const GatheredErrorBox&) = delete;
    GatheredErrorBox& operator=(const GatheredErrorBox&) = delete;

    // Main thread. Runs action; the message boxes it asks for on the main thread are gathered
    // and shown later, from the event loop. Returns what action returned.
    bool Run(const std::function<bool()>& action);

    // Main thread. What the next box will say; empty when nothing is gathered.
    CString PendingText() const;

    static constexpr int kMaxTexts = 4;

private:
    void ShowLater();
    void Show();

    std::vector<CString> m_texts;       // the first kMaxTexts gathered since the last box
    int m_more = 0;                     // the texts gathered beyond them
    bool m_showing = false;             // a box of these is open
    bool m_scheduled = false;           // Show is due from the event loop
    std::unique_ptr<QObject> m_context; // ends the scheduled Show with this object
};
