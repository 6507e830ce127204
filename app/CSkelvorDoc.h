// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/windows/CDocument.h"

// The document: it holds nothing, so its files are empty.
class CSkelvorDoc : public CDocument {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    BOOL OnNewDocument() override;
    void Serialize(CArchive& archive) override;
};
