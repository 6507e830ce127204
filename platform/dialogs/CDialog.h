// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A dialog built from a dialog template: its controls are addressed by id, their notifications
// arrive through the dialog's message map (WM_COMMAND with the control's id and code, WM_NOTIFY
// with the control's header), and DoDataExchange moves values between controls and fields.

#include "platform/windows/CWnd.h"

#include <memory>
#include <vector>

class CDataExchange;
class DialogWidget;
struct DialogControl;
struct DialogTemplate;

class CDialog : public CWnd {
public:
    // The template is found in the resources when the dialog is shown. Without a parent the
    // dialog belongs to the main window and opens centred on it.
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    // Main thread. Builds the dialog, runs OnInitDialog and then the dialog until EndDialog;
    // returns the value given to EndDialog (IDOK, IDCANCEL), or -1 if the template is missing.
    virtual int DoModal();
    // Main thread, while the dialog is built and hidden. The default runs the data exchange
    // into the controls; TRUE gives the focus to the first control that takes it.
    virtual BOOL OnInitDialog();
    // OK (button 1, Enter on the default button): takes the values in; ends with IDOK if the
    // data exchange passes, else leaves the dialog open.
    virtual void OnOK();
    // Cancel (button 2, Escape, the close button): ends with IDCANCEL.
    virtual void OnCancel();
    void EndDialog(int result);
    // Runs DoDataExchange out of the controls (TRUE) or into them (FALSE); FALSE if a field was
    // refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The control with that id, or null.
    CWnd* GetDlgItem(int id) const;
    // The control's text as a number (leading and trailing blanks allowed); 0 and
    // *translated = FALSE when it is no number.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // For a combo box the text of its edit part; the entry with exactly that text, if any, becomes
    // its current one, with no notification.
    void SetDlgItemText(int id, const char* text);
    // The control's text (for a combo box the text of its edit part); returns its length.
    int GetDlgItemText(int id, CString& text) const;
    // Moves the focus to the control; an edit field gets its text selected.
    void GotoDlgCtrl(CWnd* control);
    // Dialog units to pixels of this dialog's font (x · base/4, y · base/8); valid while the
    // dialog exists.
    void MapDialogRect(CRect* rect) const;

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    void OnDestroyWindow() override;

private:
    struct Control;
    BOOL CreateFromTemplate(const DialogTemplate& dialogTemplate);
    // The controls' widgets in template order, placed and in tab order; then the labels' buddies
    // and the notifications into the message map.
    void CreateControls(const DialogTemplate& dialogTemplate);
    void SetLabelBuddies();
    // Main thread, once the controls are made: a list whose longest entry would be cut grows
    // just enough, and so do the widgets that hold it (its group box) and the dialog.
    void WidenToFitListEntries();
    void ConnectNotifications();
    const Control* FindControl(int id) const;
    // Main thread: a control's notification for the message map.
    void NotifyCommand(UINT id, UINT code, CWnd* control);
    bool NotifyDeltaPos(UINT id, CWnd* control, int pos, int delta);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
    int m_baseX = 0; // the template font's average character width in pixels
    int m_baseY = 0; // and its height
    DialogWidget* m_dialog = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls; // in template order
};
