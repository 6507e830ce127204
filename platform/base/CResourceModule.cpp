// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/CResourceModule.h"

#include <atomic>

namespace {
// The atomic covers the pointer only, not the maps behind it, so fill a module before setting it
// here. The module is not owned and must outlive its use.
std::atomic<const CResourceModule*> g_resources{nullptr};
}

// Adding an id again replaces the earlier text, as in the other maps.
void CResourceModule::AddString(UINT id, CString text) {
    m_strings[id] = std::move(text);
}

void CResourceModule::AddMenu(UINT id, std::vector<MenuTemplateItem> items) {
    m_menus[id] = std::move(items);
}

void CResourceModule::AddAccelerators(UINT id, std::vector<AcceleratorEntry> entries) {
    m_accelerators[id] = std::move(entries);
}

void CResourceModule::AddDialog(UINT id, std::shared_ptr<const DialogTemplate> dialog) {
    m_dialogs[id] = std::move(dialog);
}

// Images gather under one id by size: adding sizes 16 and 32 makes one icon with two entries. Only
// the span is kept, so the bytes must outlive the module.
void CResourceModule::AddIcon(UINT id, int size, std::span<const unsigned char> png) {
    m_icons[id][size] = png;
}

void CResourceModule::AddBitmap(UINT id, std::span<const unsigned char> bmp) {
    m_bitmaps[id] = bmp;
}

bool CResourceModule::Has(ResourceType type, UINT id) const {
    switch (type) {
    case ResourceType::String:
        return m_strings.count(id) != 0;
    case ResourceType::Menu:
        return m_menus.count(id) != 0;
    case ResourceType::Accelerator:
        return m_accelerators.count(id) != 0;
    case ResourceType::Dialog:
        return m_dialogs.count(id) != 0;
    case ResourceType::Icon:
        return m_icons.count(id) != 0;
    case ResourceType::Bitmap:
        return m_bitmaps.count(id) != 0;
    }
    // Reached only for a value that is none of the enumerators, since each of those returns above.
    return false;
}

// Points into the map instead of copying. Adding other ids leaves the pointer valid, but adding
// the same id again changes the value it points to.
template <class Map> static auto* Find(const Map& map, UINT id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

const CString* CResourceModule::FindString(UINT id) const {
    return Find(m_strings, id);
}

const std::vector<MenuTemplateItem>* CResourceModule::FindMenu(UINT id) const {
    return Find(m_menus, id);
}

const std::vector<AcceleratorEntry>* CResourceModule::FindAccelerators(UINT id) const {
    return Find(m_accelerators, id);
}

// The map holds shared pointers, so a missing id and a stored null both give null. The caller gets
// no share of the ownership.
const DialogTemplate* CResourceModule::FindDialog(UINT id) const {
    const auto* found = Find(m_dialogs, id);
    return found ? found->get() : nullptr;
}

const std::map<int, std::span<const unsigned char>>* CResourceModule::FindIcon(UINT id) const {
    return Find(m_icons, id);
}

// A missing bitmap and one stored with no bytes both give an empty span; Has tells them apart.
std::span<const unsigned char> CResourceModule::FindBitmap(UINT id) const {
    const auto* found = Find(m_bitmaps, id);
    return found ? *found : std::span<const unsigned char>{};
}

void AfxSetResourceHandle(const CResourceModule* module) {
    g_resources.store(module);
}

const CResourceModule* AfxGetResourceHandle() {
    return g_resources.load();
}

const CResourceModule* AfxFindResourceHandle(UINT id, ResourceType type) {
    // Loaded once, so that the module checked is also the module returned.
    const CResourceModule* module = g_resources.load();
    return module && module->Has(type, id) ? module : nullptr;
}

CString AfxLoadString(UINT id) {
    const CResourceModule* module = g_resources.load();
    const CString* text = module ? module->FindString(id) : nullptr;
    return text ? *text : CString();
}
