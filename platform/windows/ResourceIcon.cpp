// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/ResourceIcon.h"

#include "platform/base/CResourceModule.h"

#include <QPixmap>

QIcon ResourceIcon(UINT id) {
    QIcon icon;
    const CResourceModule* module = AfxFindResourceHandle(id, ResourceType::Icon);
    // Without a module or an icon of that id the loop is skipped, and the icon returned is null.
    if (const auto* sizes = module ? module->FindIcon(id) : nullptr)
        for (const auto& [size, png] : *sizes) {
            QPixmap pixmap;
            // Data that does not decode as PNG is left out; the other sizes still go in.
            if (pixmap.loadFromData(png.data(), uint(png.size()), "PNG"))
                icon.addPixmap(pixmap);
        }
    return icon;
}
