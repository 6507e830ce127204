// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What the drawing threads share with the play field that owns them. The view implements it;
// the threads know the field only through it.

#include "platform/base/CObList.h"
#include "platform/base/CTypedPtrList.h"
#include "platform/base/WinTypes.h"
#include "threads/DrawLock.h"

class CGDIThread;
class CWnd;

class PlayField {
public:
    // Main thread: the window whose client area is the field; the threads' main window.
    virtual CWnd* FieldWindow() = 0;
    // Main thread: the live drawing threads in creation order, for a new globe to keep apart.
    virtual const CTypedPtrList<CObList, CGDIThread*>& LiveThreads() const = 0;
    // Main thread: the number of the game in progress, which a runner's collision notice names.
    virtual LPARAM CurrentGame() const = 0;
    // The direction and the points are atomics, which the main thread stores and reads without
    // g_drawLock. Their REQUIRES is the order of the runner's step, not a protection: the step
    // reads the direction and adds its points inside its locked section, so that the points it
    // counts are those of the move it draws there.

    // Runner thread, in its locked section: the runner's direction, -1, 0 or +1 along each axis
    // (+1 is right and down), as the main thread last stored it.
    virtual int DirectionX() const REQUIRES(g_drawLock) = 0;
    virtual int DirectionY() const REQUIRES(g_drawLock) = 0;
    // Runner thread, in its locked section: adds to the game's points; the new total.
    virtual LONG AddPoints(LONG points) REQUIRES(g_drawLock) = 0;
    // Any thread: the background colour of the surface, fixed before any drawing thread exists.
    virtual COLORREF BackgroundColor() const = 0;

protected:
    ~PlayField() = default;
};
