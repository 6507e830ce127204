#include "platform/dialogs/CComboBox.h"

#include <QComboBox>

const CRuntimeClass CComboBox::runtimeClass{"CComboBox", nullptr, &CWnd::runtimeClass};

namespace {

QComboBox* Box(const CWnd* wnd) {
    return qobject_cast<QComboBox*>(wnd->Widget());
}

} // namespace

int CComboBox::GetCurSel() const {
    const QComboBox* box = Box(this);
    return box && box->currentIndex() >= 0 ? box->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* box = Box(this);
    if (!box || index < 0 || index >= box->count()) {
        if (box)
            box->setCurrentIndex(-1);
        return CB_ERR;
    }
    box->setCurrentIndex(index);
    return index;
}

int CComboBox::GetCount() const {
    const QComboBox* box = Box(this);
    return box ? box->count() : CB_ERR;
}

int CComboBox::GetLBText(int index, CString& text) const {
    const QComboBox* box = Box(this);
    if (!box || index < 0 || index >= box->count()) {
        text = CString();
        return CB_ERR;
    }
    text = CString(box->itemText(index).toStdString());
    return text.GetLength();
}

int CComboBox::AddString(const char* text) {
    QComboBox* box = Box(this);
    if (!box)
        return CB_ERR;
    box->addItem(QString::fromUtf8(text));
    return box->count() - 1;
}

void CComboBox::ResetContent() {
    if (QComboBox* box = Box(this))
        box->clear();
}
