// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/viewhook/ViewTestHook.h"

#include "threads/CGDIThread.h"
#include "view/CSkelvorView.h"

// Reaches straight into the fields of one view to set up or check a state. The hook keeps no state
// of its own: each call acts on the view behind m_view, which must outlive it. The setters check
// no range and start or stop no thread.
int ViewTestHook::RunnerPriority() const {
    return m_view.m_nRunnerPriority;
}

int ViewTestHook::GlobePriority() const {
    return m_view.m_nGlobePriority;
}

int ViewTestHook::MaxGlobes() const {
    return m_view.m_nMaxGlobes;
}

void ViewTestHook::SetRunnerPriority(int priority) {
    m_view.m_nRunnerPriority = priority;
}

void ViewTestHook::SetGlobePriority(int priority) {
    m_view.m_nGlobePriority = priority;
}

void ViewTestHook::SetMaxGlobes(int globes) {
    m_view.m_nMaxGlobes = globes;
}

// Makes the count equal to the present limit without creating a globe; a higher limit set
// afterwards leaves room again.
void ViewTestHook::StopAddingGlobes() {
    m_view.m_nGlobes = m_view.m_nMaxGlobes;
}

// Two separate stores: another thread reading in between can see the new dx with the old dy.
void ViewTestHook::SetDirection(int dx, int dy) {
    m_view.m_dx.store(dx, std::memory_order_relaxed);
    m_view.m_dy.store(dy, std::memory_order_relaxed);
}

std::pair<int, int> ViewTestHook::Direction() const {
    return {m_view.m_dx.load(std::memory_order_relaxed),
            m_view.m_dy.load(std::memory_order_relaxed)};
}

LONG ViewTestHook::Points() const {
    return m_view.m_lPoints.load(std::memory_order_relaxed);
}

void ViewTestHook::SetPoints(LONG points) {
    m_view.m_lPoints.store(points, std::memory_order_relaxed);
}

LPARAM ViewTestHook::Game() const {
    return m_view.m_lGame;
}

const CTypedPtrList<CObList, CGDIThread*>& ViewTestHook::Threads() const {
    return m_view.m_threads;
}

void ViewTestHook::AddThread(CGDIThread* thread) {
    m_view.m_threads.AddTail(thread);
}

// Drops the list's entries only; the thread objects remain for their owner to delete.
void ViewTestHook::ForgetThreads() {
    m_view.m_threads.RemoveAll();
}

CClientDC* ViewTestHook::ClientDC() const {
    return m_view.m_pClientDC;
}

COLORREF ViewTestHook::BackgroundColor() const {
    return m_view.m_crBack;
}
