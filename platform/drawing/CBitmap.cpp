#include "platform/drawing/CBitmap.h"

#include "platform/base/CResourceModule.h"
#include "platform/drawing/GdiObject.h"

#include <QImage>

const CRuntimeClass CBitmap::runtimeClass{"CBitmap", nullptr, &CGdiObject::runtimeClass};

BOOL CBitmap::LoadBitmap(UINT id) {
    return Attach(::LoadBitmap(AfxFindResourceHandle(id, ResourceType::Bitmap), id));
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
    QImage image;
    if (!image.loadFromData(bytes.data(), int(bytes.size()), "BMP"))
        return nullptr;
    // Converted once here, so that every copy onto the surface is a plain pixel copy.
    return new GdiObject(image.convertToFormat(QImage::Format_RGB32));
}
