// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "res/Dialogs.h"

#include "platform/dialogs/DialogTemplate.h"
#include "platform/kernel/PriorityLevel.h"
#include "res/Resource.h"

#include <memory>

namespace {

using Kind = DialogControl::Kind;

// Builds the program's two dialog templates and registers them in a resource module. AddDialogs
// calls a builder for each dialog; the builder fills a fresh DialogTemplate with caption, font,
// size, style and a list of controls and returns it as a pointer to const, so it is not changed
// through that pointer afterwards. The Option dialog also carries the texts of its two lists,
// filed under the controls' numbers.
std::shared_ptr<const DialogTemplate> AboutBox() {
    auto d = std::make_shared<DialogTemplate>();
    d->caption = "About Drovanel";
    d->fontFace = "ＭＳ 明朝";
    d->fontPoints = 10;
    d->cx = 203;
    d->cy = 90;
    d->style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
    d->controls = {
        {Kind::Icon, IDC_STATIC, "", IDR_MAINFRAME, 11, 17, 20, 20, 0},
        {Kind::Label, IDC_STATIC, "Skelvor - MultiThread sample", 0, 40, 10, 119, 8, 0},
        {Kind::Label, IDC_STATIC, "Copyright (C) 2026 Tolvane", 0, 40, 25, 148, 8, 0},
        {Kind::DefPushButton, IDOK, "OK", 0, 160, 71, 32, 14, WS_TABSTOP},
        {Kind::Label, IDC_STATIC, "Skelvor for Linux — Qt 6", 0, 40, 36, 148, 8, 0},
        {Kind::Label, IDC_STATIC,
         "注意！\r\n高いプライオリティを選択すると、\r\nシステム全体に影響を与えます．", 0, 15, 52,
         137, 30, 0},
    };
    return d;
}

std::shared_ptr<const DialogTemplate> OptionDialog() {
    auto d = std::make_shared<DialogTemplate>();
    d->caption = "Option";
    d->fontFace = "ＭＳ Ｐゴシック";
    d->fontPoints = 9;
    d->cx = 151;
    d->cy = 139;
    d->style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD kList = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
    // The list does not run in screen order: the Globes label and box lie at y 84 and 97, below
    // the Runner's at 53 and 64, yet come first. A combo box's number ties it to initData below,
    // while labels, group boxes and icons share IDC_STATIC.
    d->controls = {
        {Kind::GroupBox, IDC_STATIC, "&Number of Globes", 0, 7, 3, 79, 35, 0},
        {Kind::Edit, IDC_GLOBES, "", 0, 14, 18, 45, 15, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
        {Kind::UpDown, IDC_SPIN, "Spin1", 0, 65, 18, 9, 15, UDS_ARROWKEYS},
        {Kind::GroupBox, IDC_STATIC, "&Priority", 0, 7, 42, 142, 75, 0},
        {Kind::Label, IDC_STATIC, "&Globes:", 0, 15, 84, 80, 8, 0},
        {Kind::ComboBox, IDC_GLOBE_PRIORITY, "", 0, 15, 97, 130, 48, kList},
        {Kind::Label, IDC_STATIC, "&Runner:", 0, 14, 53, 84, 10, 0},
        {Kind::ComboBox, IDC_RUNNER_PRIORITY, "", 0, 14, 64, 130, 41, kList},
        {Kind::DefPushButton, IDOK, "OK", 0, 37, 122, 36, 14, WS_TABSTOP},
        {Kind::PushButton, IDCANCEL, "Cancel", 0, 78, 122, 36, 14, WS_TABSTOP},
        {Kind::Icon, IDC_STATIC, "", IDR_MAINFRAME, 94, 13, 20, 20, 0},
        {Kind::PushButton, IDC_PRIORITY_HELP, "&Help!", 0, 118, 13, 26, 22, WS_TABSTOP},
    };
    // Both lists offer the seven thread priorities, highest first.
    std::vector<CString> priorities;
    // Taken in table order, and kList has no CBS_SORT, so entry n of a list is the name of
    // kPriorityLevels[n].
    for (const PriorityLevel& level : kPriorityLevels)
        priorities.emplace_back(level.name);
    d->initData = {{IDC_GLOBE_PRIORITY, priorities}, {IDC_RUNNER_PRIORITY, priorities}};
    return d;
}

} // namespace

void AddDialogs(CResourceModule& module) {
    module.AddDialog(IDD_ABOUTBOX, AboutBox());
    module.AddDialog(IDD_OPTION, OptionDialog());
}
