// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/DialogControls.h"

#include "platform/base/CResourceModule.h"
#include "platform/dialogs/ComboEditWidget.h"
#include "platform/dialogs/GroupBoxWidget.h"
#include "platform/dialogs/UpDownWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace {

using Kind = DialogControl::Kind;

// Makes the Qt widget for one template control and holds the text and focus rules shared with the
// dialog. CreateControlWidget picks a helper by kind; the combo box and icon helpers also correct
// the pixel rectangle, which the caller must apply afterwards. TakesFocus decides which controls
// can be a label's buddy, and must give the same answer here as when the buddies are set. Template
// text passes through DialogText before it reaches a widget.
constexpr int kIconSize = 32; // an icon control shows the icon at the system's icon size

QPixmap IconPixmap(UINT id, int size) {
    const CResourceModule* module = AfxFindResourceHandle(id, ResourceType::Icon);
    const auto* sizes = module ? module->FindIcon(id) : nullptr;
    if (!sizes || sizes->empty())
        return {};
    // The exact size, else the smallest larger one, else the largest.
    auto it = sizes->lower_bound(size);
    // With sizes 16, 24 and 48, a request for 32 finds 48 and scales it down. With only 16 and 24
    // the search runs off the end and steps back to 24, which is scaled up; the check for an empty
    // set above makes that step valid.
    if (it == sizes->end())
        it = std::prev(sizes->end());
    QPixmap pixmap;
    if (!pixmap.loadFromData(it->second.data(), uint(it->second.size()), "PNG"))
        return {};
    if (pixmap.width() != size)
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QWidget* CreateLabel(const DialogTemplate& dialogTemplate, std::size_t index, QWidget* parent) {
    const auto& defs = dialogTemplate.controls;
    auto* label = new QLabel(parent);
    // Keeps text that looks like markup from being interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(0);
    label->setIndent(0);
    // A label's mnemonic moves to the next control that takes the focus (its buddy, set once
    // all controls exist); with no such control the mark is dropped.
    bool hasBuddy = false;
    for (std::size_t j = index + 1; j < defs.size() && !hasBuddy; ++j)
        hasBuddy = TakesFocus(defs[j].kind);
    const QString text = DialogText(defs[index].text);
    label->setText(hasBuddy ? text : StripMnemonic(text));
    return label;
}

QWidget* CreateEdit(const DialogControl& def, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFrame((def.style & WS_BORDER) != 0);
    return edit;
}

QWidget* CreateComboBox(const DialogTemplate& dialogTemplate, const DialogControl& def,
                        QWidget* parent, CRect& pixels) {
    auto* combo = new QComboBox(parent);
    if ((def.style & CBS_DROPDOWN) != 0) {
        combo->setEditable(true);
        // Replaces the edit that Qt created, so that the dialog can ask Finishing() when the box
        // reports an activation.
        combo->setLineEdit(new ComboEditWidget(combo));
    }
    // Typed text is not added to the list when Enter is pressed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    if (const auto it = dialogTemplate.initData.find(def.id); it != dialogTemplate.initData.end())
        for (const CString& item : it->second)
            combo->addItem(DialogText(item));
    // Qt selects the first entry when it is added to an empty box; this puts the box back to no
    // selection.
    combo->setCurrentIndex(-1);
    // The template's height includes the dropped-down list.
    const int field = std::min(combo->sizeHint().height(), pixels.Height());
    int row = combo->view()->sizeHintForRow(0);
    // An empty list has no row to measure and gives -1; the font height stands in and also keeps
    // the divisor below positive.
    if (row <= 0)
        row = QFontMetrics(combo->font()).height();
    // A template height of 100 pixels with a field of 22 and rows of 15 leaves 78 / 15 = 5 visible
    // entries. At least one is shown even if the template leaves no room.
    combo->setMaxVisibleItems(std::max(1, (pixels.Height() - field) / row));
    // The dropped-down list is at least as wide as its longest entry.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) +
                                   combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                   2 * combo->view()->frameWidth());
    // Hands the closed height back to the caller, so the room for the list does not become part of
    // the box.
    pixels.bottom = pixels.top + field;
    return combo;
}

QWidget* CreatePushButton(const DialogControl& def, QWidget* parent) {
    auto* button = new QPushButton(DialogText(def.text), parent);
    // Enter presses the button that has the focus; the default button answers when no other button
    // has it.
    button->setAutoDefault(true);
    button->setDefault(def.kind == Kind::DefPushButton);
    return button;
}

QWidget* CreateIcon(const DialogControl& def, QWidget* parent, CRect& pixels) {
    auto* label = new QLabel(parent);
    const QPixmap pixmap = IconPixmap(def.icon, kIconSize);
    if (!pixmap.isNull())
        label->setPixmap(pixmap);
    // The template's size is replaced even if no icon was found, so the label keeps its place
    // without a picture.
    pixels.right = pixels.left + kIconSize;
    pixels.bottom = pixels.top + kIconSize;
    return label;
}

} // namespace

QWidget* CreateControlWidget(const DialogTemplate& dialogTemplate, std::size_t index,
                             QWidget* parent, CRect& pixels) {
    const DialogControl& def = dialogTemplate.controls[index];
    switch (def.kind) {
    case Kind::Label:
        return CreateLabel(dialogTemplate, index, parent);
    case Kind::GroupBox:
        return new GroupBoxWidget(DialogText(def.text), parent);
    case Kind::Edit:
        return CreateEdit(def, parent);
    case Kind::UpDown:
        return new UpDownWidget(parent);
    case Kind::ComboBox:
        return CreateComboBox(dialogTemplate, def, parent, pixels);
    case Kind::PushButton:
    case Kind::DefPushButton:
        return CreatePushButton(def, parent);
    case Kind::Icon:
        return CreateIcon(def, parent, pixels);
    }
    return nullptr;
}

// Also fixes the tab order and the initial focus, so a kind added here takes part in all of them.
bool TakesFocus(Kind kind) {
    switch (kind) {
    case Kind::Edit:
    case Kind::UpDown:
    case Kind::ComboBox:
    case Kind::PushButton:
    case Kind::DefPushButton:
        return true;
    default:
        return false;
    }
}

QString StripMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and copies the next character as it is: "&Open" gives "Open" and "R&&D"
        // gives "R&D". A single & at the very end marks nothing and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

bool HasMnemonic(const QString& text) {
    return StripMnemonic(text) != text;
}

QString DialogText(const CString& text) {
    QString s = QString::fromUtf8(text.c_str());
    // Templates may break lines with a carriage return and a line feed; the widgets get the line
    // feed alone.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
