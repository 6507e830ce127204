#pragma once
// Work that any thread hands to the main thread: the drawing threads' present requests, posted
// messages, message boxes and beeps. A worker never calls into Qt for this; it queues the task
// under our own lock and rings a doorbell (an eventfd) that the main thread's event loop
// watches. Platform layer only.

#include <functional>

// Main thread, with the QApplication up: makes the queue ready. Idempotent.
void InstallMainThreadQueue();
// Any thread: runs task on the main thread from its event loop, in the order queued. False if
// the queue is not installed (no event loop to run it); the task is then dropped.
bool RunOnMainThread(std::function<void()> task);
