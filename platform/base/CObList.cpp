// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/CObList.h"

// Keeps object pointers in a singly linked chain of heap nodes, appended at the tail and taken off
// at the head. A POSITION is a node's address in disguise, so it dangles once that node is
// removed. Removing or clearing deletes the nodes and leaves the objects alone.
const CRuntimeClass CObList::runtimeClass{"CObList", nullptr, &CObject::runtimeClass};

CObList::~CObList() {
    RemoveAll();
}

CObject* CObList::GetHead() const {
    return m_pHead->data;
}

POSITION CObList::AddTail(CObject* object) {
    auto* node = new Node{nullptr, object};
    if (m_pTail)
        m_pTail->next = node;
    else
        m_pHead = node;
    m_pTail = node;
    ++m_nCount;
    return reinterpret_cast<POSITION>(node);
}

CObject* CObList::RemoveHead() {
    Node* node = m_pHead;
    CObject* object = node->data;
    m_pHead = node->next;
    // Taking the last node must clear the tail too, or the next AddTail would write into a deleted
    // node.
    if (!m_pHead)
        m_pTail = nullptr;
    --m_nCount;
    delete node;
    return object;
}

void CObList::RemoveAll() {
    while (m_pHead)
        RemoveHead();
}

POSITION CObList::GetHeadPosition() const {
    return reinterpret_cast<POSITION>(m_pHead);
}

// position must not be null, because its node is read without a check.
CObject* CObList::GetNext(POSITION& position) const {
    auto* node = reinterpret_cast<Node*>(position);
    position = reinterpret_cast<POSITION>(node->next);
    return node->data;
}
