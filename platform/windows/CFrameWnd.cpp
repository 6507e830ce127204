// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CFrameWnd.h"

#include "platform/base/CResourceModule.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/windows/CDocTemplate.h"
#include "platform/windows/CDocument.h"
#include "platform/windows/CMenu.h"
#include "platform/windows/CView.h"
#include "platform/windows/CWinApp.h"
#include "platform/windows/DestroyedWindowWatch.h"
#include "platform/windows/FrameWidget.h"
#include "platform/windows/ResourceIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

// Ties a frame window to its Qt widget: window events become messages to the frame, and the frame
// sets up the widget's menu, shortcuts, caption and central view. LoadFrame does the building in a
// fixed order: creation parameters, widget, title, menu, accelerators, then WM_CREATE and the
// view. InitialUpdateFrame comes after it, once there is an active view to update and show.
// Commands from the menu and the shortcuts are offered through OnCmdMsg, which depends on
// m_pActiveView. OnDestroyWindow cuts these ties again and, for the application's main window,
// ends the event loop.
const CRuntimeClass CFrameWnd::runtimeClass{"CFrameWnd", nullptr, &CWnd::runtimeClass};

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// How often a frame whose window is gone looks again for modal boxes that are still up.
constexpr int kModalRetryMs = 50;

// Gives an empty sequence for a key outside the listed ones, which LoadFrame takes as a sign to
// make no shortcut. Letters and F1 to F24 are mapped by their distance from the first of their
// range: 'S' with Control is Key_A + 18, so Key_S, joined with Qt::CTRL.
QKeySequence SequenceOf(const AcceleratorEntry& entry) {
    int key = 0;
    if (entry.key >= 'A' && entry.key <= 'Z')
        key = Qt::Key_A + int(entry.key - 'A');
    else if (entry.key >= VK_F1 && entry.key < VK_F1 + 24)
        key = Qt::Key_F1 + int(entry.key - VK_F1);
    else if (entry.key == VK_BACK)
        key = Qt::Key_Backspace;
    else if (entry.key == VK_DELETE)
        key = Qt::Key_Delete;
    else if (entry.key == VK_INSERT)
        key = Qt::Key_Insert;
    else
        return {};
    int modifiers = 0;
    if (entry.modifiers & AcceleratorEntry::Control)
        modifiers |= Qt::CTRL;
    if (entry.modifiers & AcceleratorEntry::Shift)
        modifiers |= Qt::SHIFT;
    if (entry.modifiers & AcceleratorEntry::Alt)
        modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

// Closes the program's modal dialogs and boxes, then closes the frame once none is up any more,
// as the user would.
void CloseAfterModals(QPointer<FrameWidget> frame) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal())
            widget->close();
    // A modal box runs a nested event loop that must unwind first, so the test waits for the next
    // turn. A box that is still up gets closed again after kModalRetryMs. With the frame as the
    // timer's context, nothing runs once the widget is deleted.
    QTimer::singleShot(0, frame, [frame] {
        if (QApplication::activeModalWidget()) {
            QTimer::singleShot(kModalRetryMs, frame, [frame] { CloseAfterModals(frame); });
            return;
        }
        frame->close();
    });
}

} // namespace

void FrameWidget::closeEvent(QCloseEvent* event) {
    // Qt would hide the window by itself if the event stayed accepted; the WM_CLOSE handling
    // decides instead.
    event->ignore();
    if (m_frame)
        m_frame->SendMessage(WM_CLOSE);
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers no drop to a widget that did not accept the drag on entry.
    if (acceptDrops() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FrameWidget::dropEvent(QDropEvent* event) {
    if (!m_frame)
        return;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            if (CWinApp* app = AfxGetApp())
                app->OpenDocumentFile(url.toLocalFile().toStdString().c_str());
    event->acceptProposedAction();
}

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT idResource, DWORD style, CWnd* parent, CCreateContext* context) {
    CREATESTRUCT cs;
    cs.style = style;
    cs.cx = kDefaultWidth;
    cs.cy = kDefaultHeight;
    // An override may change the style and size, so they are read from cs after this call. The
    // final style also decides later whether OnUpdateFrameTitle touches the caption.
    if (!PreCreateWindow(cs))
        return FALSE;
    m_dwStyle = cs.style;

    auto* widget = new FrameWidget(this);
    AttachWidget(widget, parent);
    widget->resize(cs.cx, cs.cy);
    // A frame whose window another client destroyed can no longer be seen or closed: the
    // program ends as if it had been closed.
    WatchForDestroyedWindow(widget, [frame = QPointer<FrameWidget>(widget)] {
        if (frame)
            CloseAfterModals(frame);
    });

    CString docString;
    if (context && context->m_pNewDocTemplate)
        context->m_pNewDocTemplate->GetDocString(docString, CDocTemplate::windowTitle);
    // Kept as the fixed part of the caption, to which OnUpdateFrameTitle adds the document's
    // title.
    m_strTitle = docString.IsEmpty() ? AfxGetAppTitle() : docString;
    SetWindowText(m_strTitle);

    const CResourceModule* module = AfxGetResourceHandle();
    const std::vector<MenuTemplateItem>* items = module ? module->FindMenu(idResource) : nullptr;
    if (items) {
        m_menu = std::make_unique<CMenu>();
        m_menu->Build(widget->menuBar(), *items,
                      [this](UINT id) { PostInputCommand(MAKEWPARAM(WORD(id), 0)); });
    }
    if (const auto* accels = module ? module->FindAccelerators(idResource) : nullptr) {
        for (const AcceleratorEntry& entry : *accels) {
            const QKeySequence sequence = SequenceOf(entry);
            if (sequence.isEmpty())
                continue;
            auto* shortcut = new QShortcut(sequence, widget);
            // Copied because the lambda runs long after this loop's reference to the entry has
            // ended.
            const UINT command = entry.command;
            QObject::connect(shortcut, &QShortcut::activated, widget, [this, command] {
                SendMessage(WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
            });
        }
    }
    // The icon is given to the window system once the event loop turns, the window up: decoding
    // its pictures and handing every size over with the window took some 2 ms of the start.
    RunOnceTheEventLoopTurns([frame = QPointer<QWidget>(widget), idResource] {
        if (frame)
            if (const QIcon icon = ResourceIcon(idResource); !icon.isNull())
                frame->setWindowIcon(icon);
    });

    // A result of -1 refuses the window, and the view is then not created. PostNcDestroy deletes
    // this frame, so no member may be touched after DestroyWindow.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 ||
        !OnCreateClient(&cs, context)) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    // A frame without a view class is valid and counts as success.
    if (!context || !context->m_pNewViewClass)
        return TRUE;
    CObject* object = context->m_pNewViewClass->CreateObject();
    // CreateObject may give null or a class that is no view; the check must come before the
    // static_cast below.
    if (!object || !object->IsKindOf(RuntimeClassOf<CView>())) {
        delete object;
        return FALSE;
    }
    auto* view = static_cast<CView*>(object);
    auto* frame = static_cast<FrameWidget*>(Widget());
    if (!view->Create(this, context)) {
        return FALSE; // the view deleted itself
    }
    frame->setCentralWidget(view->Widget());
    SetActiveView(view);
    view->SetFocus();
    return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, UINT code) {
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    if (!(m_dwStyle & FWS_ADDTOTITLE) || !addToTitle)
        return;
    const CDocument* doc = m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
    // With the document title "notes" and the frame title "Editor" the caption reads "notes -
    // Editor"; without a document title it is "Editor" alone.
    if (doc && !doc->GetTitle().IsEmpty())
        SetWindowText(doc->GetTitle() + " - " + m_strTitle.str());
    else
        SetWindowText(m_strTitle);
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
    // The view prepares its content before the window is shown.
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    OnUpdateFrameTitle(TRUE);
    if (makeVisible)
        ShowWindow(SW_SHOW);
}

void CFrameWnd::OnDestroyWindow() {
    if (auto* widget = static_cast<FrameWidget*>(Widget()))
        widget->Detach();
    // Cleared so that a late command or title update does not reach a view that is going away.
    m_pActiveView = nullptr;
    CWinApp* app = AfxGetApp();
    // Closing a secondary frame leaves the program running. For the main one, exit makes
    // CWinApp::Run return, and AfxWinMain goes on to ExitInstance.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        QCoreApplication::exit(0);
    }
}
