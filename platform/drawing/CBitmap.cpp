// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/CBitmap.h"

#include "platform/base/CResourceModule.h"
#include "platform/drawing/CDC.h"
#include "platform/drawing/GdiObject.h"

#include <QImage>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

const CRuntimeClass CBitmap::runtimeClass{"CBitmap", nullptr, &CGdiObject::runtimeClass};

BOOL CBitmap::LoadBitmap(UINT id) {
    return Attach(::LoadBitmap(AfxFindResourceHandle(id, ResourceType::Bitmap), id));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    if (m_hObject)
        return FALSE;
    return Attach(::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}

int CBitmap::Width() const {
    return m_hObject ? m_hObject->m_image.width() : 0;
}

int CBitmap::Height() const {
    return m_hObject ? m_hObject->m_image.height() : 0;
}

HBITMAP LoadBitmap(const CResourceModule* module, UINT id) {
    if (!module)
        return nullptr;
    const std::span<const unsigned char> bytes = module->FindBitmap(id);
    if (bytes.empty())
        return nullptr;
    // Every thread loads the same pictures: they share one copy of the pixels (copied on a
    // write), which stays warm in the cache for all of them and is decoded once.
    static std::mutex mutex;
    static std::map<std::string, QImage, std::less<>> decoded; // guarded by mutex
    const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::lock_guard lock(mutex);
    auto it = decoded.find(key);
    if (it == decoded.end()) {
        QImage image;
        if (!image.loadFromData(bytes.data(), int(bytes.size()), "BMP"))
            return nullptr;
        // Converted once here, so that every copy onto the surface is a plain pixel copy.
        it = decoded.emplace(std::string(key), image.convertToFormat(QImage::Format_RGB32)).first;
    }
    return new GdiObject(it->second);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    image.fill(Qt::black);
    return new GdiObject(std::move(image));
}
