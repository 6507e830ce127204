// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A list of pointers of one type on top of a framework list (CObList).

#include "platform/base/CObList.h"

template <class Base, class T> class CTypedPtrList : public Base {
public:
    explicit CTypedPtrList(int blockSize = 10) : Base(blockSize) {}

    T GetHead() const { return static_cast<T>(Base::GetHead()); }
    POSITION AddTail(T object) { return Base::AddTail(object); }
    T RemoveHead() { return static_cast<T>(Base::RemoveHead()); }
    T GetNext(POSITION& position) const { return static_cast<T>(Base::GetNext(position)); }
};
