// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "bench/support/StandingGame.h"

#include "bench/support/RunLoop.h"
#include "res/Resource.h"
#include "view/CSkelvorView.h"
#include "tests/viewhook/ViewTestHook.h"

#include <QWidget>

// Brings a view up, then starts a game on it by command and tops up its globes; Show must come
// before Start.
void StandingGame::Show(CSkelvorView& view, int width, int height) {
    view.Create(nullptr, nullptr);
    view.Widget()->resize(width, height);
    view.Widget()->show();
    RunFor(0.2);
}

void StandingGame::Start(CSkelvorView& view) const {
    ViewTestHook hook(view);
    hook.SetRunnerPriority(runnerPriority);
    hook.SetGlobePriority(globePriority);
    // The same command stops a running game, so a second Start without a stop between would end
    // the first.
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    hook.SetDirection(0, 0);
    // The 1 is the runner's own entry: with globes = 8 the loop ends at nine threads.
    while (hook.Threads().GetCount() < 1 + globes)
        view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    hook.StopAddingGlobes();
}
