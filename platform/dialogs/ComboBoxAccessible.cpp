// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Replaces Qt's accessible interface for combo boxes. Install registers this factory with Qt,
// which asks it by class name; for other names it returns null and Qt looks elsewhere. The
// interface holds no state and reads the live box through Box() on each call. Its children have
// fixed places, the list at 0 and the edit part, if there is one, at 1, and childCount, child and
// indexOfChild must agree on them.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new ComboBoxAccessible(box) : nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

// The static's initialiser registers the factory on the first call only, so it can be called for
// each dialog.
void ComboBoxAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

QComboBox* ComboBoxAccessible::Box() const {
    return static_cast<QComboBox*>(widget());
}

int ComboBoxAccessible::childCount() const {
    return Box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const {
    if (index == 0)
        return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->lineEdit())
        return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    if (child->object() == Box()->view())
        return 0;
    if (Box()->lineEdit() && child->object() == Box()->lineEdit())
        return 1;
    return -1;
}

// Takes screen coordinates, hence the mapping to global. Only the edit part is found by position;
// null elsewhere leaves the hit to the box itself.
QAccessibleInterface* ComboBoxAccessible::childAt(int x, int y) const {
    QLineEdit* edit = Box()->lineEdit();
    if (edit && edit->isVisible() &&
        QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
        return child(1);
    return nullptr;
}

QString ComboBoxAccessible::text(QAccessible::Text t) const {
    // The name is the accessible name, else the text of the label whose buddy the box is.
    return t == QAccessible::Value ? Box()->currentText() : QAccessibleWidget::text(t);
}

QAccessible::State ComboBoxAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Read from the list's visibility, which is also what doAction uses to choose between opening
    // and closing.
    s.expanded = Box()->view()->isVisible();
    s.editable = Box()->isEditable();
    return s;
}

QStringList ComboBoxAccessible::actionNames() const {
    return {showMenuAction(), pressAction()};
}

void ComboBoxAccessible::doAction(const QString& actionName) {
    // Both offered actions do the same thing: they toggle the list. Other names are ignored.
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    if (Box()->view()->isVisible())
        Box()->hidePopup();
    else
        Box()->showPopup();
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const {
    return {};
}
