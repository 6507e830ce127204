// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

QString ToQt(const CString& s) {
    return QString::fromStdString(s.str());
}

// An item's text is "label\taccelerator". Qt would make the whole text, tab included, the item's
// accessible name; the action gets the label alone, and the accelerator is shown from a shortcut
// that never fires (the frame's accelerator table runs the command): the menu draws it in the
// same column. An accelerator text that is no key sequence stays in the text.
void SetItemText(QAction* action, const CString& text) {
    const QString s = ToQt(text);
    const qsizetype tab = s.indexOf(QLatin1Char('\t'));
    const QKeySequence sequence =
        tab < 0 ? QKeySequence() : QKeySequence(s.mid(tab + 1), QKeySequence::PortableText);
    if (tab < 0 || sequence.isEmpty() ||
        sequence.toString(QKeySequence::NativeText) != s.mid(tab + 1)) {
        action->setText(s);
        action->setShortcut({});
        return;
    }
    action->setText(s.left(tab));
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcut(sequence);
}

} // namespace

void CMenu::Build(QMenuBar* bar, const std::vector<MenuTemplateItem>& items,
                  std::function<void(UINT)> onCommand) {
    m_bar = bar;
    Add(bar, nullptr, items, onCommand);
}

void CMenu::Add(QMenuBar* bar, QWidget* parent, const std::vector<MenuTemplateItem>& items,
                const std::function<void(UINT)>& onCommand) {
    auto* menu = qobject_cast<QMenu*>(parent);
    for (const MenuTemplateItem& item : items) {
        if (!item.popup.empty()) {
            QMenu* sub = menu ? menu->addMenu(ToQt(item.text)) : bar->addMenu(ToQt(item.text));
            Add(bar, sub, item.popup, onCommand);
            continue;
        }
        QAction* action = menu ? menu->addAction(QString()) : bar->addAction(QString());
        SetItemText(action, item.text);
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, action, [onCommand, id] { onCommand(id); });
        m_items.push_back({id, action, item.text});
    }
}

BOOL CMenu::ModifyMenu(UINT position, UINT, UINT_PTR, const char* text) {
    for (Item& item : m_items) {
        if (item.id != position)
            continue;
        item.text = CString(text);
        SetItemText(item.action, item.text);
        return TRUE;
    }
    return FALSE;
}

CString CMenu::GetMenuString(UINT id, UINT) const {
    for (const Item& item : m_items)
        if (item.id == id)
            return item.text;
    return CString();
}

void CMenu::Redraw() {
    if (m_bar)
        m_bar->update();
}
