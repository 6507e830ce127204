// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A menu bar built from a menu resource: commands directly on the bar and drop-downs.

#include "platform/base/CObject.h"
#include "platform/base/CResourceModule.h"

#include <functional>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

class CMenu : public CObject {
public:
    // Main thread. Fills bar from the items; onCommand(id) runs when an item is chosen.
    void Build(QMenuBar* bar, const std::vector<MenuTemplateItem>& items,
               std::function<void(UINT)> onCommand);
    // Changes the text of the item with that command (MF_BYCOMMAND | MF_STRING).
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR newId, const char* text);
    CString GetMenuString(UINT id, UINT flags = MF_BYCOMMAND) const;
    void Redraw();

private:
    void Add(QMenuBar* bar, QWidget* parent, const std::vector<MenuTemplateItem>& items,
             const std::function<void(UINT)>& onCommand);

    QMenuBar* m_bar = nullptr;
    struct Item {
        UINT id = 0;
        QAction* action = nullptr;
        CString text;
    };
    std::vector<Item> m_items;
};
