// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/CDialog.h"

#include "platform/base/CResourceModule.h"
#include "platform/dialogs/CComboBox.h"
#include "platform/dialogs/CDataExchange.h"
#include "platform/dialogs/ComboBoxAccessible.h"
#include "platform/dialogs/ComboEditWidget.h"
#include "platform/dialogs/DialogControls.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/DialogWidget.h"
#include "platform/dialogs/GroupBoxWidget.h"
#include "platform/dialogs/UpDownWidget.h"
#include "platform/windows/CWinApp.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstdio>

// Runs a modal dialog built from a template. DoModal finds the template and CreateFromTemplate
// measures the font for the base units, through which the dialog's and the controls' rectangles
// are mapped before the controls are made, widened and wired. m_controls pairs each Qt widget with
// a CWnd in template order, and lookup, focus and buddy code walk that list. Qt signals become
// WM_COMMAND and WM_NOTIFY messages, so handlers are reached through the message map. EndDialog
// records m_nModalResult, which DoModal reads once the event loop has ended; OnDestroyWindow cuts
// the signals before it drops the controls they point to.
const CRuntimeClass CDialog::runtimeClass{"CDialog", nullptr, &CWnd::runtimeClass};

namespace {

using Kind = DialogControl::Kind;

// The Japanese faces that templates name, and the installed families that look like them.
constexpr const char* kFontSubstitutes[][2] = {
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
};

// The static's initialiser runs the loop once per process. It has to run before a template font is
// resolved, since the base units are measured from the substitute.
void RegisterFontSubstitutes() {
    static const bool registered = [] {
        for (const auto& [face, family] : kFontSubstitutes)
            QFont::insertSubstitution(QString::fromUtf8(face), QString::fromUtf8(family));
        return true;
    }();
    (void)registered;
}

// What a line edit keeps free on either side of its text.
constexpr int kLineEditMargins = 2 * 2;

// a · b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that it cannot overflow, and halves round away from zero:
    // 7 · 6 / 4 gives (42 + 2) / 4 = 11, and -7 · 6 / 4 gives (-42 - 2) / 4 = -11.
    const long long p = (long long)a * b;
    return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

} // namespace

// One control of the template. wnd is owned here, while widget is a plain pointer to a child of
// the dialog or of a group box. The lambdas behind connections capture the raw wnd pointer, so
// they must be disconnected before this struct goes.
struct CDialog::Control {
    DialogControl def;
    std::unique_ptr<CWnd> wnd;
    QWidget* widget = nullptr;
    std::vector<QMetaObject::Connection> connections;
};

CDialog::CDialog(UINT idTemplate, CWnd* parent) : m_nIDTemplate(idTemplate), m_pParentWnd(parent) {}

// The window is destroyed here and not left to the base class: once this destructor has finished,
// a virtual call no longer reaches OnDestroyWindow and m_controls is gone.
CDialog::~CDialog() {
    if (m_hWnd)
        DestroyWindow();
}

const MessageMap* CDialog::GetMessageMap() const {
    // Built on the first call and chained to the base class's map. OnOK and OnCancel are virtual,
    // so the member pointers reach a derived class's override without a map entry of its own.
    static const MessageMap map{CWnd::GetMessageMap(),
                                {
                                    MapCommand(UINT(IDOK), &CDialog::OnOK),
                                    MapCommand(UINT(IDCANCEL), &CDialog::OnCancel),
                                }};
    return &map;
}

int CDialog::DoModal() {
    const CResourceModule* module = AfxFindResourceHandle(m_nIDTemplate, ResourceType::Dialog);
    const DialogTemplate* dialogTemplate = module ? module->FindDialog(m_nIDTemplate) : nullptr;
    if (!dialogTemplate || !CreateFromTemplate(*dialogTemplate))
        return -1;
    // Reset for each run, and before OnInitDialog, so that -1 afterwards means EndDialog has not
    // been called yet.
    m_nModalResult = -1;
    // OnDestroyWindow sets m_dialog to null, so the widget is tracked separately for the deletion
    // at the end. The QPointer turns null by itself if Qt deletes the widget first, for example
    // along with its owner.
    QPointer<DialogWidget> widget = m_dialog;
    // FALSE means OnInitDialog has placed the focus itself, and it is left there. Otherwise the
    // first enabled control that takes focus gets it; disabled ones are passed over.
    if (OnInitDialog()) {
        for (const auto& control : m_controls)
            if (TakesFocus(control->def.kind) && control->widget->isEnabled()) {
                GotoDlgCtrl(control->wnd.get());
                break;
            }
    }
    // OnInitDialog may already have ended the dialog.
    if (m_nModalResult == -1 && widget)
        widget->exec();
    const int result = m_nModalResult;
    // The controls and their connections are torn down first, while their widgets still exist;
    // deleting the dialog widget then deletes its children.
    DestroyWindow();
    delete widget.data();
    return result;
}

BOOL CDialog::CreateFromTemplate(const DialogTemplate& dialogTemplate) {
    RegisterFontSubstitutes();
    ComboBoxAccessible::Install();
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    auto* widget = new DialogWidget(this, owner ? owner->Widget() : nullptr,
                                    (dialogTemplate.style & WS_SYSMENU) != 0);
    widget->setWindowModality(Qt::ApplicationModal);
    QFont font(QString::fromUtf8(dialogTemplate.fontFace.c_str()));
    font.setPointSize(dialogTemplate.fontPoints);
    // Set before anything is measured or created: the metrics below read it back, and the child
    // widgets inherit it.
    widget->setFont(font);
    // The base units come from the font as resolved, so the dialog keeps its template's shape at
    // any font size.
    const QFontMetrics metrics(widget->font());
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average width of the 52 letters, rounded to the nearest pixel in two steps: a width of 338
    // gives 338 / 26 = 13, then (13 + 1) / 2 = 7, for an exact average of 6.5.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = metrics.height();
    // Zero units would collapse every rectangle to nothing. Leaving before m_dialog is set means
    // no pointer to the deleted widget stays behind, and DoModal returns -1.
    if (m_baseX <= 0 || m_baseY <= 0) {
        delete widget;
        return FALSE;
    }
    m_dialog = widget;
    AttachWidget(widget, nullptr);
    widget->setWindowTitle(DialogText(dialogTemplate.caption));
    SetWindowText(dialogTemplate.caption);
    CRect client(0, 0, dialogTemplate.cx, dialogTemplate.cy);
    // Needs m_baseX and m_baseY, so it cannot move above the measurement; the same holds for
    // CreateControls.
    MapDialogRect(&client);
    widget->setFixedSize(client.Width(), client.Height());
    CreateControls(dialogTemplate);
    // Comes last because it needs the list entries and the final parents of the controls, and
    // because it enlarges the fixed size set above.
    WidenToFitListEntries();
    return TRUE;
}

void CDialog::WidenToFitListEntries() {
    // The substitute of a template's font may be wider than the font the template was laid out
    // in: a list whose longest entry would be cut grows just enough, and so does every widget
    // between it and the dialog (a group box) and the dialog, each keeping its margin to the
    // right.
    int dialogGrowth = 0;
    std::vector<std::pair<QWidget*, int>> holders; // a widget that holds a list, and its growth
    for (const auto& control : m_controls) {
        auto* combo = qobject_cast<QComboBox*>(control->widget);
        // An empty list has nothing that could be cut, so it keeps its template width.
        if (!combo || combo->count() == 0)
            continue;
        // The style is asked for the part of the box left for text, without the arrow and frame,
        // at the size the box has now. The option must match the box, as editable and framed boxes
        // may be laid out differently.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.rect = QRect(0, 0, combo->width(), combo->height());
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        int longest = 0;
        for (int i = 0; i < combo->count(); ++i)
            longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        const int textRoom = field.width() - (combo->lineEdit() ? kLineEditMargins : 0);
        // With a field of 100 pixels and an edit part, 96 remain for text; a longest entry of 110
        // then gives a growth of 14. Zero or less means that everything fits.
        const int growth = longest - textRoom;
        if (growth <= 0)
            continue;
        combo->resize(combo->width() + growth, combo->height());
        dialogGrowth = std::max(dialogGrowth, growth);
        // The holders' growth is only collected here and applied after the loop. Two lists in one
        // group box that need 14 and 9 pixels widen it by 14, not by 23.
        for (QWidget* p = combo->parentWidget(); p && p != m_dialog; p = p->parentWidget()) {
            auto found = std::find_if(holders.begin(), holders.end(),
                                      [p](const auto& holder) { return holder.first == p; });
            if (found == holders.end())
                holders.emplace_back(p, growth);
            else
                found->second = std::max(found->second, growth);
        }
    }
    for (const auto& [holder, growth] : holders)
        holder->resize(holder->width() + growth, holder->height());
    // The dialog's size is fixed, so a plain resize would not widen it; the fixed size itself has
    // to be replaced.
    if (dialogGrowth > 0)
        m_dialog->setFixedSize(m_dialog->width() + dialogGrowth, m_dialog->height());
}

void CDialog::CreateControls(const DialogTemplate& dialogTemplate) {
    const auto& defs = dialogTemplate.controls;
    // A control that lies inside a group box becomes the box's child, so the box's title names
    // it and the box's mnemonic reaches it.
    std::vector<std::pair<CRect, QGroupBox*>> groups;
    QWidget* previousFocusable = nullptr;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const DialogControl& def = defs[i];
        const CRect rect(def.x, def.y, def.x + def.cx, def.y + def.cy);
        QWidget* parent = m_dialog;
        CRect origin;
        QGroupBox* group = nullptr;
        // Only boxes listed before the control are known at this point, and group boxes themselves
        // stay children of the dialog. The loop does not stop at a match, so the last matching box
        // wins. A control's bottom edge may reach below the box, as only its top is tested against
        // the box's bottom.
        if (def.kind != Kind::GroupBox)
            for (const auto& [groupRect, box] : groups)
                if (rect.left >= groupRect.left && rect.top >= groupRect.top &&
                    rect.right <= groupRect.right && rect.top < groupRect.bottom) {
                    group = box;
                    parent = box;
                    origin = groupRect;
                }
        CRect pixels = rect;
        MapDialogRect(&pixels);
        // Both rectangles are mapped first and subtracted afterwards, so a control lands on the
        // same pixel as it would directly in the dialog. With m_baseX = 7, a box at 7 maps to 12
        // and a control at 10 to 18, an offset of 6; mapping the difference of 3 would give 5 and
        // shift the control by one pixel.
        if (group) {
            CRect originPixels = origin;
            MapDialogRect(&originPixels);
            pixels = CRect(pixels.left - originPixels.left, pixels.top - originPixels.top,
                           pixels.right - originPixels.left, pixels.bottom - originPixels.top);
        }
        // May change pixels: a combo box gives up the height of its dropped-down list and an icon
        // takes a fixed size. The geometry must therefore be set after this call.
        QWidget* widget = CreateControlWidget(dialogTemplate, i, parent, pixels);
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            groups.emplace_back(rect, box);
        widget->setGeometry(pixels.left, pixels.top, pixels.Width(), pixels.Height());
        if (def.id != IDC_STATIC)
            widget->setObjectName(QString::number(def.id));
        auto control = std::make_unique<Control>();
        control->def = def;
        control->widget = widget;
        // A combo box gets the derived wrapper, so the pointer from GetDlgItem can be cast to
        // CComboBox for such a control.
        control->wnd =
            def.kind == Kind::ComboBox ? std::make_unique<CComboBox>() : std::make_unique<CWnd>();
        control->wnd->AttachWidget(widget, this);
        if (TakesFocus(def.kind)) {
            // A control with no label of its own is named by its group box.
            if (group && widget->accessibleName().isEmpty() && def.kind != Kind::PushButton &&
                def.kind != Kind::DefPushButton)
                widget->setAccessibleName(StripMnemonic(group->title()));
            // Chaining each focusable widget to the one before it makes the tab order follow the
            // template, across group box borders too.
            if (previousFocusable)
                QWidget::setTabOrder(previousFocusable, widget);
            previousFocusable = widget;
        }
        m_controls.push_back(std::move(control));
    }
    // Both steps need the complete list: a buddy always comes later in the template than its
    // label.
    SetLabelBuddies();
    ConnectNotifications();
}

void CDialog::SetLabelBuddies() {
    // A label's or group box's mnemonic moves the focus to the next control that takes it; a
    // label also names that control, and a combo box's edit part, which has the focus while the
    // box has, is named with it.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const Kind kind = m_controls[i]->def.kind;
        if (kind != Kind::Label && kind != Kind::GroupBox)
            continue;
        QWidget* buddy = nullptr;
        // Searches forward from the label and stops at the first control that takes focus,
        // whatever lies between them.
        for (std::size_t j = i + 1; j < m_controls.size() && !buddy; ++j)
            if (TakesFocus(m_controls[j]->def.kind))
                buddy = m_controls[j]->widget;
        if (!buddy)
            continue;
        if (auto* box = dynamic_cast<GroupBoxWidget*>(m_controls[i]->widget)) {
            box->SetBuddy(buddy);
            continue;
        }
        auto* label = qobject_cast<QLabel*>(m_controls[i]->widget);
        // A label without a mnemonic gets no buddy and names nothing, so the control keeps the
        // name it has, such as its group box's title.
        if (!label || !HasMnemonic(label->text()))
            continue;
        label->setBuddy(buddy);
        // Replaces a name taken from the group box in CreateControls. A label "&Name:" gives the
        // name "Name:".
        buddy->setAccessibleName(StripMnemonic(label->text()));
        if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(buddy->accessibleName());
    }
}

void CDialog::ConnectNotifications() {
    for (auto& control : m_controls) {
        const UINT id = control->def.id;
        CWnd* wnd = control->wnd.get();
        if (auto* button = qobject_cast<QPushButton*>(control->widget))
            control->connections.push_back(
                QObject::connect(button, &QPushButton::clicked, m_dialog, [this, id, wnd] {
                    // The control is identified by its id in the low word and its CWnd in the
                    // LPARAM, the form in which a WM_COMMAND handler expects them.
                    PostInputCommand(MAKEWPARAM(WORD(id), WORD(BN_CLICKED)),
                                     reinterpret_cast<LPARAM>(wnd));
                }));
        else if (auto* combo = qobject_cast<QComboBox*>(control->widget))
            control->connections.push_back(
                QObject::connect(combo, &QComboBox::activated, m_dialog, [this, id, wnd, combo] {
                    // Only a choice from the list changes the selection; typed text does not.
                    const auto* edit = dynamic_cast<const ComboEditWidget*>(combo->lineEdit());
                    // Qt also emits activated when an edit is finished and the typed text equals
                    // an entry; Finishing() is true just then. A box without an edit part has no
                    // such case, so edit is null and each activation is reported.
                    if (!edit || !edit->Finishing())
                        NotifyCommand(id, CBN_SELCHANGE, wnd);
                }));
        else if (auto* upDown = dynamic_cast<UpDownWidget*>(control->widget))
            upDown->SetDeltaHandler([this, id, wnd](int pos, int delta) {
                return NotifyDeltaPos(id, wnd, pos, delta);
            });
    }
}

void CDialog::NotifyCommand(UINT id, UINT code, CWnd* control) {
    // Qt may still emit signals while the window is going away; without a window there is no one
    // to tell.
    if (m_hWnd)
        SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), WORD(code)),
                    reinterpret_cast<LPARAM>(control));
}

bool CDialog::NotifyDeltaPos(UINT id, CWnd* control, int pos, int delta) {
    if (!m_hWnd)
        return false;
    // Lives on the stack for the duration of the SendMessage call, so a handler must not keep the
    // pointer.
    NMUPDOWN notice;
    notice.hdr.hwndFrom = control;
    notice.hdr.idFrom = id;
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = pos;
    notice.iDelta = delta;
    // The handler's answer is inverted: 0 accepts the change and returns true, anything else
    // refuses it and returns false.
    return SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&notice)) == 0;
}

void CDialog::OnDestroyWindow() {
    // The handlers hold raw CWnd pointers that m_controls.clear() below leaves dangling, so each
    // one is removed first. The widgets outlive this method, since DoModal deletes them later.
    for (auto& control : m_controls) {
        for (const auto& connection : control->connections)
            QObject::disconnect(connection);
        if (auto* upDown = dynamic_cast<UpDownWidget*>(control->widget))
            upDown->SetDeltaHandler({});
    }
    if (m_dialog)
        m_dialog->Detach();
    m_dialog = nullptr;
    m_controls.clear();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
    // Stored before the widget is told to finish and even when there is no widget, so a call from
    // OnInitDialog also reaches DoModal, which then skips exec.
    m_nModalResult = result;
    if (m_dialog)
        m_dialog->Finish(result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const CDataExchange::Failure&) {
        // The throw ends DoDataExchange at the refused field. Nothing is rolled back here: fields
        // exchanged before it keep their new values.
        return FALSE;
    }
    return TRUE;
}

// Returns the first match in template order, so among controls that share an id, such as static
// labels, the later ones cannot be reached by it.
const CDialog::Control* CDialog::FindControl(int id) const {
    for (const auto& control : m_controls)
        if (control->def.id == UINT(id) && control->widget)
            return control.get();
    return nullptr;
}

CWnd* CDialog::GetDlgItem(int id) const {
    const Control* control = FindControl(id);
    return control ? control->wnd.get() : nullptr;
}

UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    int value = 0;
    BOOL overflow = FALSE;
    // The number is parsed as an int, and overflow counts as failure. Read as unsigned, "-5" fails
    // and gives 0; read as signed, it comes back as a UINT that casts to -5.
    const BOOL ok =
        ParseDialogInt(text.c_str(), &value, &overflow) && !overflow && (isSigned || value >= 0);
    if (translated)
        *translated = ok;
    return ok ? UINT(value) : 0;
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    // Wide enough for the longest result, "-2147483648", which takes 11 characters and the
    // terminator.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", int(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetDlgItemText(id, text);
}

void CDialog::SetDlgItemText(int id, const char* text) {
    const Control* control = FindControl(id);
    if (!control)
        return;
    const QString s = DialogText(CString(text));
    QWidget* w = control->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(s);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // An edit part that shows an entry's exact text has that entry as its current one, so
        // that the arrow keys and the dropped-down list move on from it. That is no choice from
        // the list: it raises no notification.
        combo->setCurrentIndex(combo->findText(s));
        // Has to follow setCurrentIndex, which writes the entry's text into the edit part, or
        // clears it when findText gives -1; the wanted text is then put back here.
        combo->setEditText(s);
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(0); // show the start of a long name
    } else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(s);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(s);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(s);
}

int CDialog::GetDlgItemText(int id, CString& text) const {
    // Cleared first, so an unknown id leaves an empty string and not the caller's old text.
    text = CString();
    const Control* control = FindControl(id);
    if (!control)
        return 0;
    QString s;
    QWidget* w = control->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        s = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        s = combo->currentText();
    else if (auto* button = qobject_cast<QPushButton*>(w))
        s = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        s = box->title();
    else if (auto* label = qobject_cast<QLabel*>(w))
        s = label->text();
    else
        s = DialogText(control->def.text);
    text = CString(s.toStdString());
    return text.GetLength();
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    QWidget* widget = control ? control->Widget() : nullptr;
    if (!widget)
        return;
    // The tab reason makes the widget behave as if the user had tabbed to it. The selection below
    // lets typing replace the old value at once.
    widget->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

// Maps the four edges and not the width and height, so controls that touch in the template still
// touch in pixels. With m_baseX = 7, an edge at 50 becomes 350 / 4 = 87.5, rounded to 88, for both
// neighbours.
void CDialog::MapDialogRect(CRect* rect) const {
    rect->left = MulDiv(rect->left, m_baseX, 4);
    rect->right = MulDiv(rect->right, m_baseX, 4);
    rect->top = MulDiv(rect->top, m_baseY, 8);
    rect->bottom = MulDiv(rect->bottom, m_baseY, 8);
}
