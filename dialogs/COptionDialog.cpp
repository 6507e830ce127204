// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "dialogs/COptionDialog.h"

#include "dialogs/PriorityNames.h"
#include "platform/dialogs/CComboBox.h"
#include "platform/dialogs/CDataExchange.h"
#include "platform/windows/CWinApp.h"
#include "res/Resource.h"

namespace {

// Both ends are allowed. The arrows clamp to this range, while a typed count is checked against it
// in the data exchange.
constexpr int kMinGlobes = 1;
constexpr int kMaxGlobes = 10;

// The priority warning in code page 932, in three pieces:
// "高いプライオリティを選択すると、\r\n", "システム全体の動作に影響を与えます.\r\n" and
// "解説を良く読んでください.".
constexpr char kHelpText1[] = "\x8d\x82\x82\xa2\x83\x76\x83\x89\x83\x43\x83\x49\x83\x8a\x83\x65"
                              "\x83\x42\x82\xf0\x91\x49\x91\xf0\x82\xb7\x82\xe9\x82\xc6\x81\x41"
                              "\x0d\x0a";
constexpr char kHelpText2[] = "\x83\x56\x83\x58\x83\x65\x83\x80\x91\x53\x91\xcc\x82\xcc\x93\xae"
                              "\x8d\xec\x82\xc9\x89\x65\x8b\xbf\x82\xf0\x97\x5e\x82\xa6\x82\xdc"
                              "\x82\xb7\x2e\x0d\x0a";
constexpr char kHelpText3[] = "\x89\xf0\x90\xe0\x82\xf0\x97\xc7\x82\xad\x93\xc7\x82\xf1\x82\xc5"
                              "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x2e";

} // namespace

const CRuntimeClass COptionDialog::runtimeClass{"COptionDialog", nullptr, &CDialog::runtimeClass};

COptionDialog::COptionDialog() : CDialog(IDD_OPTION) {}

const MessageMap* COptionDialog::GetMessageMap() const {
    // Built on the first call and shared by all dialogs of this class. The link to the base's map
    // lets messages not listed here reach the handlers of CDialog.
    static const MessageMap map{
        CDialog::GetMessageMap(),
        {
            MapNotify(UDN_DELTAPOS, IDC_SPIN, &COptionDialog::OnDeltaPosSpin),
            MapControl(CBN_SELCHANGE, IDC_RUNNER_PRIORITY, &COptionDialog::OnSelChangeRunner),
            MapControl(CBN_SELCHANGE, IDC_GLOBE_PRIORITY, &COptionDialog::OnSelChangeGlobes),
            MapControl(BN_CLICKED, IDC_PRIORITY_HELP, &COptionDialog::OnHelp),
        }};
    return &map;
}

void COptionDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GLOBES, m_nGlobes);
    // Checks the member, not the field, so it has to come after the transfer that fills the
    // member: 1 and 10 pass, 0 and 11 do not.
    DDV_MinMaxInt(pDX, m_nGlobes, kMinGlobes, kMaxGlobes);
}

BOOL COptionDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemInt(IDC_GLOBES, UINT(m_nGlobes), TRUE);
    // Sets the text alone and selects no list entry; a value without a name of its own shows as
    // the normal priority.
    SetDlgItemText(IDC_RUNNER_PRIORITY, PriorityName(m_nRunnerPriority));
    SetDlgItemText(IDC_GLOBE_PRIORITY, PriorityName(m_nGlobePriority));
    return TRUE;
}

void COptionDialog::OnDeltaPosSpin(NMHDR* header, LRESULT* result) {
    // Only the sign of iDelta counts: a negative one adds a globe, a positive one takes one away,
    // whatever its size.
    const auto* upDown = reinterpret_cast<const NMUPDOWN*>(header);
    // The arrows step the stored count, whatever was typed into the field since.
    if (upDown->iDelta < 0)
        ++m_nGlobes;
    else if (upDown->iDelta > 0)
        --m_nGlobes;
    if (m_nGlobes < kMinGlobes)
        m_nGlobes = kMinGlobes;
    // At 10 a step up makes 11 and is pulled back to 10.
    if (m_nGlobes > kMaxGlobes)
        m_nGlobes = kMaxGlobes;
    SetDlgItemInt(IDC_GLOBES, UINT(m_nGlobes), TRUE);
    *result = 0;
}

int COptionDialog::ChosenPriority(int listId, int current) const {
    // The list's new choice: its edit part may still show the text it had before.
    const auto* list = static_cast<const CComboBox*>(GetDlgItem(listId));
    if (!list)
        return current;
    CString name;
    // With nothing selected GetCurSel gives CB_ERR, an index GetLBText refuses, so the priority
    // stays as it was.
    if (list->GetLBText(list->GetCurSel(), name) == CB_ERR)
        return current;
    return PriorityValue(name, current);
}

void COptionDialog::OnSelChangeRunner() {
    // The member changes with the choice, before OK; a cancelled dialog therefore still holds the
    // new value, and the caller must take it only after IDOK.
    m_nRunnerPriority = ChosenPriority(IDC_RUNNER_PRIORITY, m_nRunnerPriority);
}

void COptionDialog::OnSelChangeGlobes() {
    m_nGlobePriority = ChosenPriority(IDC_GLOBE_PRIORITY, m_nGlobePriority);
}

void COptionDialog::OnHelp() {
    // Each piece ends on a whole character, so converting them one by one splits no two-byte code.
    CString text = CString::FromCodePage932(kHelpText1);
    text += CString::FromCodePage932(kHelpText2).str();
    text += CString::FromCodePage932(kHelpText3).str();
    AfxMessageBox(text, MB_OK);
}

void COptionDialog::OnOK() {
    // Read without asking whether it worked: a field with no number in it gives 0, which lies
    // below the range that DoDataExchange checks.
    m_nGlobes = int(GetDlgItemInt(IDC_GLOBES, nullptr, TRUE));
    CDialog::OnOK();
}
