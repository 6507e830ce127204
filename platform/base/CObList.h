// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The framework's list of object pointers, walked with POSITION values from head to tail. It
// holds the pointers only; whoever put an object in owns it.

#include "platform/base/CObject.h"

struct PositionTag {};
using POSITION = PositionTag*;

class CObList : public CObject {
public:
    explicit CObList(int blockSize = 10) : m_nBlockSize(blockSize) {}
    ~CObList() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    bool IsEmpty() const { return m_nCount == 0; }
    int GetCount() const { return m_nCount; }
    // The list must not be empty.
    CObject* GetHead() const;
    POSITION AddTail(CObject* object);
    // The list must not be empty.
    CObject* RemoveHead();
    void RemoveAll();
    // The head's position, null for an empty list.
    POSITION GetHeadPosition() const;
    // The object at position; position moves on to the next one (null after the tail).
    CObject* GetNext(POSITION& position) const;

private:
    struct Node {
        Node* next = nullptr;
        CObject* data = nullptr;
    };
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
    [[maybe_unused]] int
        m_nBlockSize; // the framework's allocation block; nodes are allocated one by one here
};
