// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "res/SkelvorResources.h"

#include "res/Dialogs.h"
#include "res/EmbeddedResources.h"
#include "res/Resource.h"

namespace {

using Acc = AcceleratorEntry;

// Gathers the program's strings, menu, accelerators, dialogs and embedded pictures into one module
// that stays for the rest of the run. Build() fills a local module, and SkelvorResources() keeps
// the result in a constant static, so all adding is over before a caller can look anything up.
CResourceModule Build() {
    CResourceModule module;
    // Seven parts split by '\n' and told apart by position, as in an MFC document string. The
    // second is empty, and its '\n' must stay or the later parts move up by one.
    module.AddString(IDR_MAINFRAME, "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\n"
                                    "Skelv Document");
    module.AddString(AFX_IDS_APP_TITLE, "Skelvor");
    module.AddString(AFX_IDS_UNTITLED, "無題");

    module.AddString(IDS_THREADS_TITLE, "Skelvor threads");
    module.AddString(IDS_THREADS_TABLE, "Threads");
    // Eleven headers need ten '|'. A '\n' only breaks a header into two lines and starts no new
    // column.
    module.AddString(IDS_THREADS_COLUMNS, "Thread|TID|Level asked|Kernel\napplied|CPU %|"
                                          "Waited for a\nCPU (ms/s)|Steps/s|Late, median\n(ms)|"
                                          "Late, worst\n(ms)|Lock wait\np99 (µs)|"
                                          "Lock hold\np99 (µs)");
    module.AddString(IDS_THREADS_REFUSED, "refused");
    module.AddString(IDS_THREADS_NOT_COUNTED, "not counted");
    module.AddString(IDS_THREADS_LOAD_NAME, "load 1 … load %d");
    module.AddString(IDS_THREADS_LOAD_COUNT, "%d threads");
    module.AddString(IDS_THREADS_CPUS, "on %d CPUs");
    module.AddString(IDS_THREADS_ONE_CPU, "on 1 CPU");
    // Begins with a space because it continues the CPU text: "on 4 CPUs" and 2 busy threads give
    // "on 4 CPUs with 2 busy threads".
    module.AddString(IDS_THREADS_BUSY, " with %d busy threads");
    module.AddString(IDS_THREADS_NOT_ALL_BUSY, ": levels act only when every CPU is busy");
    module.AddString(IDS_THREADS_CHART,
                     "How late each drawing thread woke: the worst of each half second, last 30 s");
    module.AddString(IDS_THREADS_CHART_UNIT, "ms");
    module.AddString(IDS_THREADS_CHART_NOW, "newest, worst in ms:");

    // Help has command 0 since it only opens its submenu.
    module.AddMenu(IDR_MAINFRAME, {
                                      {"E&xit", ID_APP_EXIT, {}},
                                      {"&Start", ID_STARTSTOP, {}},
                                      {"&Option...", ID_OPTION, {}},
                                      {"&Help", 0, {{"&About Skelvor\tF1", ID_APP_ABOUT, {}}}},
                                  });

    // The modifier is part of the key: Insert copies with Ctrl and pastes with Shift. Undo, cut,
    // copy and paste each have two keys.
    module.AddAccelerators(IDR_MAINFRAME, {
                                              {'N', Acc::Control, ID_FILE_NEW},
                                              {'O', Acc::Control, ID_FILE_OPEN},
                                              {'S', Acc::Control, ID_FILE_SAVE},
                                              {'Z', Acc::Control, ID_EDIT_UNDO},
                                              {'X', Acc::Control, ID_EDIT_CUT},
                                              {'C', Acc::Control, ID_EDIT_COPY},
                                              {'V', Acc::Control, ID_EDIT_PASTE},
                                              {VK_BACK, Acc::Alt, ID_EDIT_UNDO},
                                              {VK_DELETE, Acc::Shift, ID_EDIT_CUT},
                                              {VK_INSERT, Acc::Control, ID_EDIT_COPY},
                                              {VK_INSERT, Acc::Shift, ID_EDIT_PASTE},
                                              {VK_F6, Acc::None, ID_NEXT_PANE},
                                              {VK_F6, Acc::Shift, ID_PREV_PANE},
                                          });
    AddDialogs(module);
    AddEmbeddedResources(module);
    return module;
}

} // namespace

const CResourceModule& SkelvorResources() {
    static const CResourceModule module = Build();
    return module;
}
