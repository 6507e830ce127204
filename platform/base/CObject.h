// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The root of the framework's classes, with run-time class information: a class name, the base
// class and, for classes created dynamically (frame, document, view), a factory.

#include "platform/base/WinTypes.h"

#include <memory>

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName = "";
    CObject* (*m_pfnCreateObject)() = nullptr; // null: no dynamic creation
    const CRuntimeClass* m_pBaseClass = nullptr;

    // A new object of this class, or null if the class is not dynamically creatable.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    static const CRuntimeClass runtimeClass;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &runtimeClass; }
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

// The run-time class of T: every framework class declares `static const CRuntimeClass
// runtimeClass`.
template <class T> constexpr const CRuntimeClass* RuntimeClassOf() {
    return &T::runtimeClass;
}

// The factory of a dynamically creatable class.
template <class T> CObject* CreateObjectOf() {
    return new T;
}
