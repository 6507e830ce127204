// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The program's resources, addressed by number: strings, menus, accelerator tables, dialog
// templates, icons and bitmaps. The program fills one module at start; the framework finds
// resources in it.

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

#include <map>
#include <memory>
#include <span>
#include <vector>

enum class ResourceType { String, Menu, Accelerator, Dialog, Icon, Bitmap };

struct MenuTemplateItem {
    CString text;                        // "&Start"; a '\t' starts the shortcut column
    UINT id = 0;                         // command number; 0 for a drop-down
    std::vector<MenuTemplateItem> popup; // the drop-down's items
};

struct AcceleratorEntry {
    enum Modifier : UINT { None = 0, Shift = 1, Control = 2, Alt = 4 };
    UINT key = 0; // virtual-key code ('A' to 'Z' for letters)
    UINT modifiers = None;
    UINT command = 0;
};

struct DialogTemplate; // platform/dialogs/DialogTemplate.h

class CResourceModule {
public:
    void AddString(UINT id, CString text);
    void AddMenu(UINT id, std::vector<MenuTemplateItem> items);
    void AddAccelerators(UINT id, std::vector<AcceleratorEntry> entries);
    void AddDialog(UINT id, std::shared_ptr<const DialogTemplate> dialog);
    // An icon image of one size (PNG bytes); an icon resource holds several sizes.
    void AddIcon(UINT id, int size, std::span<const unsigned char> png);
    // A bitmap (Windows BMP bytes).
    void AddBitmap(UINT id, std::span<const unsigned char> bmp);

    bool Has(ResourceType type, UINT id) const;
    const CString* FindString(UINT id) const;
    const std::vector<MenuTemplateItem>* FindMenu(UINT id) const;
    const std::vector<AcceleratorEntry>* FindAccelerators(UINT id) const;
    const DialogTemplate* FindDialog(UINT id) const;
    // Size → PNG bytes; null if there is no such icon.
    const std::map<int, std::span<const unsigned char>>* FindIcon(UINT id) const;
    std::span<const unsigned char> FindBitmap(UINT id) const;

private:
    std::map<UINT, CString> m_strings;
    std::map<UINT, std::vector<MenuTemplateItem>> m_menus;
    std::map<UINT, std::vector<AcceleratorEntry>> m_accelerators;
    std::map<UINT, std::shared_ptr<const DialogTemplate>> m_dialogs;
    std::map<UINT, std::map<int, std::span<const unsigned char>>> m_icons;
    std::map<UINT, std::span<const unsigned char>> m_bitmaps;
};

// Main thread, before any other thread exists: the module the framework looks in.
void AfxSetResourceHandle(const CResourceModule* module);
// Any thread: the module, or null when none was set.
const CResourceModule* AfxGetResourceHandle();
// Any thread: the module that holds that resource, or null.
const CResourceModule* AfxFindResourceHandle(UINT id, ResourceType type);
// Any thread: a string resource, empty when missing.
CString AfxLoadString(UINT id);
