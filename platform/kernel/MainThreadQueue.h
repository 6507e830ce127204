// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The one way any thread hands work to the main thread: the drawing threads' present requests,
// posted messages, message boxes and beeps. A worker never calls into Qt for this; it queues the
// task under the queue's own lock and rings a doorbell (an eventfd) that the main thread's event
// loop watches (see windows/MainThreadEventLoop.h). A task that a worker waits for, such as a
// message box, is run even while the main thread is blocked in a wait (WaitForSingleObject), so
// that the main thread can wait for a worker that waits for it.

#include <functional>

enum class MainThreadWork {
    FromEventLoop, // run when the main thread's event loop next turns
    EvenInWaits,   // also run by a main thread blocked in a wait
};

// Main thread, once at start-up before other threads exist: makes the calling thread the main
// thread. The doorbell to watch (readable when tasks are queued), or -1 if none could be made.
int OpenMainThreadQueue();
// Any thread. The thread that opened the queue; before that every thread counts as the main
// thread, since none can hand work to another.
bool IsMainThread();
// Any thread: runs task on the main thread, after the tasks queued before it. False if the queue
// is not open; the task is then dropped.
bool RunOnMainThread(std::function<void()> task,
                     MainThreadWork when = MainThreadWork::FromEventLoop);
// Any thread: runs task on the main thread once its event loop turns, even when the queue is not
// open yet (before the application exists): the task then waits for the queue to open.
void RunOnceTheEventLoopTurns(std::function<void()> task);
// Main thread, from its event loop once the doorbell rang: runs every queued task in order.
void RunMainThreadWork();

// Main thread, inside a wait (for the kernel's waits): whether tasks are queued that may run
// there, and running them in order.
bool HasMainThreadWorkForWaits();
void RunMainThreadWorkForWaits();
