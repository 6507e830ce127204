// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CDocument.h"

#include "platform/base/CResourceModule.h"
#include "platform/shell/AtomicFile.h"
#include "platform/shell/CheckDocumentFile.h"
#include "platform/windows/CArchive.h"
#include "platform/windows/CDocTemplate.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CView.h"
#include "platform/windows/CWinApp.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Loads and saves a document through Serialize and keeps its path, title and list of views. Save
// goes from OnFileSave through DoSave to OnSaveDocument, and only a successful write changes the
// path. A new title passes through the views to their frames, which rewrite their captions.
// Failures end in a message box and FALSE, so callers need not report them again.
enum class FileErrorKind { Open, Save };

// The framework's error box for a document file that could not be opened or written.
void ReportFileError(const char* path, FileErrorKind kind, int error) {
    CString text;
    text.Format(kind == FileErrorKind::Open ? "ファイル \"%s\" を開けません。\r\n%s"
                                            : "ファイル \"%s\" に保存できません。\r\n%s",
                path, FileErrorText(error).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

const CRuntimeClass CDocument::runtimeClass{"CDocument", nullptr, &CCmdTarget::runtimeClass};

const MessageMap* CDocument::GetMessageMap() const {
    // The qualified call links the base class's table; a virtual call here would enter this
    // function again while its static is being initialised.
    static const MessageMap map{CCmdTarget::GetMessageMap(),
                                {MapCommand(ID_FILE_SAVE, &CDocument::OnFileSave)}};
    return &map;
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    // With no path, the next File Save asks for a file name.
    m_strPathName = CString();
    SetModifiedFlag(FALSE);
    SetTitle(AfxLoadString(AFX_IDS_UNTITLED));
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* path) {
    CString error;
    if (!CheckDocumentFile(CString(path), error)) {
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // What was checked a moment ago may have become a pipe since, and a pipe must not keep the
    // window waiting.
    int fd = -1;
    int failure = OpenRegularFile(path, fd);
    std::FILE* const file = failure == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (failure == 0 && !file) {
        // Read before close, which may overwrite errno.
        failure = errno;
        ::close(fd);
    }
    if (!file) {
        ReportFileError(path, FileErrorKind::Open, failure);
        return FALSE;
    }
    // The old contents go only once the new file is open, so a file that cannot be opened leaves
    // the document as it was.
    DeleteContents();
    CArchive archive(file, CArchive::load);
    Serialize(archive);
    std::fclose(file);
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char* path) {
    // The document goes into memory first, then onto the disk whole: a full disk or a path that
    // has become a pipe leaves the old file as it was.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) {
        ReportFileError(path, FileErrorKind::Save, errno);
        return FALSE;
    }
    CArchive archive(memory, CArchive::store);
    Serialize(archive);
    // Buffered output reaches the memory stream only at the flush, so ferror is asked after it.
    const bool serialised = std::fflush(memory) == 0 && std::ferror(memory) == 0;
    // Closing the stream leaves the buffer to this function. QByteArray makes its own copy, so the
    // buffer can be freed before the write.
    std::fclose(memory);
    const QByteArray content(buffer, qsizetype(size));
    std::free(buffer);
    // If the stream failed, nothing is written to the path and the error is reported as lack of
    // memory.
    const int error = serialised ? WriteFileAtomically(path, content) : ENOMEM;
    if (error != 0) {
        ReportFileError(path, FileErrorKind::Save, error);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetTitle(const CString& title) {
    m_strTitle = title;
    UpdateFrameTitle();
}

void CDocument::SetPathName(const CString& path, BOOL addToRecent) {
    m_strPathName = path;
    // The title is the last part of the path: "/tmp/a.txt" gives "a.txt".
    SetTitle(CString(QFileInfo(QString::fromStdString(path.str())).fileName().toStdString()));
    if (addToRecent)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(path);
}

// The list and the view's back pointer change together here and in RemoveView. The document does
// not own its views.
void CDocument::AddView(CView* view) {
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_pDocument = nullptr;
}

void CDocument::UpdateFrameTitle() {
    // A view without a parent frame is passed over.
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::OnFileSave() {
    if (!m_strPathName.IsEmpty()) {
        DoSave(m_strPathName);
        return;
    }
    CString filter;
    CString ext;
    if (m_pDocTemplate) {
        m_pDocTemplate->GetDocString(filter, CDocTemplate::filterName);
        m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
    }
    QWidget* parent = nullptr;
    // The dialog belongs to the first view's frame; without a view or a frame it has no parent.
    if (CView* view = FirstView())
        parent = view->GetParentFrame() ? view->GetParentFrame()->Widget() : nullptr;
    QString path = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                QString::fromStdString(filter.str()));
    // An empty path means that the dialog was cancelled; the document stays as it is.
    if (path.isEmpty())
        return;
    const QString suffix = QString::fromStdString(ext.str());
    // The template's extension is added only to a name that has none: with ".dat", "a" becomes
    // "a.dat" and "a.txt" stays.
    if (!suffix.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive) &&
        QFileInfo(path).suffix().isEmpty())
        path += suffix;
    DoSave(path.toStdString().c_str());
}

BOOL CDocument::DoSave(const char* path) {
    // After a failed save the document keeps its former path and title.
    if (!OnSaveDocument(path))
        return FALSE;
    SetPathName(CString(path));
    return TRUE;
}
