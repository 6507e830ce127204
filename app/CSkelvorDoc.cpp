// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "app/CSkelvorDoc.h"

// Supplies a document without content: creation defers to CDocument, and Serialize leaves the
// archive untouched whether loading or storing.
const CRuntimeClass CSkelvorDoc::runtimeClass{"CSkelvorDoc", &CreateObjectOf<CSkelvorDoc>,
                                              &CDocument::runtimeClass};

BOOL CSkelvorDoc::OnNewDocument() {
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

void CSkelvorDoc::Serialize(CArchive&) {}
