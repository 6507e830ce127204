// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Dialogs laid out from their templates: the template fonts resolve to the installed Japanese
// fonts, every control sits where its dialog units say in that font, the About box shows its
// texts and icon, and the controls carry names for assistive tools and answer their mnemonics.

#include "dialogs/CAboutBox.h"
#include "dialogs/COptionDialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MessageBoxService.h"
#include "res/Resource.h"
#include "res/SkelvorResources.h"
#include "tests/support/GameFixture.h"
#include "tests/support/ModalDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using Kind = DialogControl::Kind;

class DialogLayoutTest : public GameFixture {
protected:
    void TearDown() override {
        AfxSetResourceHandle(&SkelvorResources());
        GameFixture::TearDown();
    }

    static const DialogTemplate& Template(UINT id) {
        const DialogTemplate* found = SkelvorResources().FindDialog(id);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // The rectangle of a template control in pixels of the open dialog.
    static QRect Expected(const CDialog& dialog, const DialogControl& c) {
        CRect r(c.x, c.y, c.x + c.cx, c.y + c.cy);
        dialog.MapDialogRect(&r);
        return QRect(r.left, r.top, r.Width(), r.Height());
    }

    static QRect InDialog(const CDialog& dialog, const QWidget* w) {
        return QRect(w->mapTo(dialog.Widget(), QPoint(0, 0)), w->size());
    }
};

TEST_F(DialogLayoutTest, TemplateFontsResolveToTheMatchingJapaneseFonts) {
    struct Row {
        std::unique_ptr<CDialog> dialog;
        const char* family;
        int points;
    };
    Row rows[] = {{std::make_unique<CAboutBox>(), "IPAMincho", 10},
                  {std::make_unique<COptionDialog>(), "IPAPGothic", 9}};
    for (Row& row : rows) {
        QFontInfo resolved(QFont{});
        RunModal(*row.dialog, [&] {
            resolved = QFontInfo(row.dialog->Widget()->font());
            row.dialog->EndDialog(IDCANCEL);
        });
        EXPECT_EQ(resolved.family().toStdString(), row.family);
        EXPECT_EQ(resolved.pointSize(), row.points);
    }
}

TEST_F(DialogLayoutTest, OptionControlsSitWhereTheirDialogUnitsSay) {
    COptionDialog dialog;
    const DialogTemplate& t = Template(IDD_OPTION);
    RunModal(dialog, [&] {
        // A list too narrow for its longest entry in the installed font grows by as much as it
        // needs, and the group box around it and the dialog with it; nothing else moves.
        int growth = 0;
        for (const DialogControl& c : t.controls)
            if (c.kind == Kind::ComboBox)
                growth = std::max(growth, dialog.GetDlgItem(int(c.id))->Widget()->width() -
                                              Expected(dialog, c).width());
        CRect client(0, 0, t.cx, t.cy);
        dialog.MapDialogRect(&client);
        EXPECT_EQ(dialog.Widget()->size(), QSize(client.Width() + growth, client.Height()));
        EXPECT_EQ(dialog.Widget()->windowTitle(), "Option");

        const auto groups = dialog.Widget()->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 2);
        int group = 0;
        for (const DialogControl& c : t.controls) {
            QRect expected = Expected(dialog, c);
            if (c.kind == Kind::GroupBox) {
                if (!groups[group]->findChildren<QComboBox*>().isEmpty())
                    expected.setWidth(expected.width() + growth);
                EXPECT_EQ(InDialog(dialog, groups[group]), expected) << c.text.str();
                EXPECT_EQ(groups[group++]->title().toStdString(), c.text.str());
                continue;
            }
            if (c.id == IDC_STATIC)
                continue;
            const QWidget* w = dialog.GetDlgItem(int(c.id))->Widget();
            const QRect actual = InDialog(dialog, w);
            if (c.kind == Kind::ComboBox) {
                // The template's height counts the dropped-down list; the field is shorter.
                EXPECT_EQ(actual.topLeft(), expected.topLeft()) << c.id;
                EXPECT_GE(actual.width(), expected.width()) << c.id;
                EXPECT_LE(actual.width(), expected.width() + growth) << c.id;
                // Every entry shows whole in the field.
                const auto* list = static_cast<const QComboBox*>(w);
                const QFontMetrics metrics(list->lineEdit()->font());
                for (int i = 0; i < list->count(); ++i)
                    EXPECT_LE(metrics.horizontalAdvance(list->itemText(i)),
                              list->lineEdit()->contentsRect().width() - 4)
                        << c.id << " " << list->itemText(i).toStdString();
                EXPECT_LE(actual.height(), expected.height()) << c.id;
                EXPECT_GE(actual.height(), QFontMetrics(w->font()).height()) << c.id;
            } else {
                EXPECT_EQ(actual, expected) << c.id;
            }
        }
        dialog.EndDialog(IDCANCEL);
    });
}

TEST_F(DialogLayoutTest, DialogUnitsScaleWithTheTemplateFont) {
    // One template at two sizes of its font: the dialog keeps its shape.
    const auto build = [](int points) {
        auto t = std::make_shared<DialogTemplate>();
        t->caption = "Scaled";
        t->fontFace = "ＭＳ Ｐゴシック";
        t->fontPoints = points;
        t->cx = 160;
        t->cy = 80;
        t->controls = {{Kind::Edit, 1000, "", 0, 10, 10, 60, 14, WS_BORDER},
                       {Kind::DefPushButton, IDOK, "OK", 0, 100, 56, 50, 14, 0}};
        return t;
    };
    QSize sizes[2];
    QRect edits[2];
    int heights[2];
    const int points[2] = {9, 18};
    for (int i = 0; i < 2; ++i) {
        CResourceModule module;
        module.AddDialog(500, build(points[i]));
        AfxSetResourceHandle(&module);
        CDialog dialog(500);
        RunModal(dialog, [&] {
            sizes[i] = dialog.Widget()->size();
            edits[i] = dialog.GetDlgItem(1000)->Widget()->geometry();
            heights[i] = QFontMetrics(dialog.Widget()->font()).height();
            dialog.EndDialog(IDCANCEL);
        });
        AfxSetResourceHandle(&SkelvorResources());
    }
    // Vertical units are an eighth of the font's height.
    EXPECT_EQ(sizes[0].height(), (80 * heights[0] + 4) / 8);
    EXPECT_EQ(sizes[1].height(), (80 * heights[1] + 4) / 8);
    const double ratio = double(heights[1]) / heights[0];
    EXPECT_NEAR(sizes[1].width(), sizes[0].width() * ratio, sizes[0].width() * 0.15);
    EXPECT_NEAR(edits[1].x(), edits[0].x() * ratio, 3);
    EXPECT_NEAR(edits[1].width(), edits[0].width() * ratio, 6);
    EXPECT_GT(sizes[1].width(), sizes[0].width() * 3 / 2);
}

TEST_F(DialogLayoutTest, AboutBoxOpensFromTheHelpMenuWithItsTextsAndIcon) {
    WhileModal([&] { Command(ID_APP_ABOUT); },
               [&](QWidget* dialog) {
                   ASSERT_NE(dialog, nullptr);
                   EXPECT_EQ(dialog->windowTitle(), "About Drovanel");
                   QStringList texts;
                   const QLabel* icon = nullptr;
                   for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                       if (!label->pixmap().isNull())
                           icon = label;
                       else
                           texts << label->text();
                   }
                   EXPECT_EQ(texts,
                             QStringList({"Skelvor - MultiThread sample",
                                          "Copyright (C) 2026 Tolvane", "Skelvor for Linux — Qt 6",
                                          "注意！\n高いプライオリティを選択すると、\n"
                                          "システム全体に影響を与えます．"}));
                   ASSERT_NE(icon, nullptr);
                   EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
                   QTest::keyClick(dialog, Qt::Key_Escape);
               });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DialogLayoutTest, AboutBoxWithoutItsIconStillOpensAndClosesWithOk) {
    // The About template alone, no icons.
    CResourceModule module;
    module.AddDialog(IDD_ABOUTBOX, std::make_shared<DialogTemplate>(Template(IDD_ABOUTBOX)));
    AfxSetResourceHandle(&module);
    CAboutBox about;
    const int result = RunModal(about, [&] {
        for (const QLabel* label : about.Widget()->findChildren<QLabel*>())
            EXPECT_TRUE(label->pixmap().isNull());
        about.GetDlgItem(IDOK)->Widget()->setFocus();
        QTest::keyClick(about.GetDlgItem(IDOK)->Widget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(DialogLayoutTest, OptionControlsFollowTheTemplateOrder) {
    COptionDialog dialog;
    RunModal(dialog, [&] {
        const auto widget = [&](UINT id) { return dialog.GetDlgItem(int(id))->Widget(); };
        // Tab order is template order; the count field has the focus first.
        const UINT order[] = {IDC_GLOBES, IDC_SPIN, IDC_GLOBE_PRIORITY, IDC_RUNNER_PRIORITY,
                              IDOK,       IDCANCEL, IDC_PRIORITY_HELP};
        EXPECT_EQ(dialog.Widget()->focusWidget(), widget(IDC_GLOBES));
        std::vector<QWidget*> expected;
        for (UINT id : order)
            expected.push_back(widget(id));
        // The stops of the Tab key (a combo box's edit part hands its focus to the box).
        std::vector<QWidget*> stops;
        QWidget* w = widget(IDC_GLOBES);
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops.push_back(w);
            w = w->nextInFocusChain();
        } while (w != widget(IDC_GLOBES) && stops.size() < 20);
        EXPECT_EQ(stops, expected);
        dialog.EndDialog(IDCANCEL);
    });
}

// What a screen reader reads: the name and value of each control, as the accessibility
// interfaces give them (a combo box's Qt default would be named by its current text).
TEST_F(DialogLayoutTest, OptionControlsAreNamedByTheirLabelsNotByTheirValues) {
    COptionDialog dialog;
    dialog.m_nGlobes = 8;
    dialog.m_nRunnerPriority = 0;
    dialog.m_nGlobePriority = -1;
    RunModal(dialog, [&] {
        const auto widget = [&](UINT id) { return dialog.GetDlgItem(int(id))->Widget(); };
        const auto read = [](QObject* object, QAccessible::Text t) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            return iface ? iface->text(t).toStdString() : std::string("(none)");
        };
        struct Row {
            UINT id;
            const char* name;
            const char* value;
        };
        const Row rows[] = {
            {IDC_GLOBES, "Number of Globes", "8"},
            {IDC_SPIN, "Number of Globes", nullptr},
            {IDC_RUNNER_PRIORITY, "Runner:", "THREAD_PRIORITY_NORMAL"},
            {IDC_GLOBE_PRIORITY, "Globes:", "THREAD_PRIORITY_BELOW_NORMAL"},
        };
        for (const Row& row : rows) {
            EXPECT_EQ(read(widget(row.id), QAccessible::Name), row.name) << row.id;
            if (row.value) {
                EXPECT_EQ(read(widget(row.id), QAccessible::Value), row.value) << row.id;
            }
        }
        for (UINT id : {IDC_RUNNER_PRIORITY, IDC_GLOBE_PRIORITY}) {
            auto* list = static_cast<QComboBox*>(widget(id));
            // The edit part, which has the focus while the list has, has the list's name.
            EXPECT_EQ(read(list->lineEdit(), QAccessible::Name), read(list, QAccessible::Name));
            // The label is the list's buddy and its label in the relations; the seven names
            // stay the list's children.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->role(), QAccessible::ComboBox);
            QStringList labels;
            for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                labels << other->text(QAccessible::Name);
            EXPECT_TRUE(labels.contains(QString::fromStdString(read(list, QAccessible::Name))))
                << labels.join(", ").toStdString();
            QAccessibleInterface* items = iface->child(0);
            ASSERT_NE(items, nullptr);
            EXPECT_EQ(items->parent(), iface);
            EXPECT_EQ(iface->indexOfChild(items), 0);
            EXPECT_EQ(items->childCount(), 7);
            EXPECT_EQ(iface->child(1)->object(), list->lineEdit());
        }
        int buddies = 0;
        for (const QLabel* label : dialog.Widget()->findChildren<QLabel*>())
            if (label->buddy())
                ++buddies;
        EXPECT_EQ(buddies, 2);
        dialog.EndDialog(IDCANCEL);
    });
}

// Alt and a group box's or label's mnemonic move the focus to the next control in the template
// that takes it, wherever the focus was.
TEST_F(DialogLayoutTest, OptionMnemonicsFocusTheControlAfterTheirGroupOrLabel) {
    struct Row {
        UINT from;
        Qt::Key key;
        UINT to;
    };
    const Row rows[] = {
        {IDC_GLOBES, Qt::Key_P, IDC_GLOBE_PRIORITY},
        {IDC_GLOBE_PRIORITY, Qt::Key_N, IDC_GLOBES},
        {IDC_GLOBES, Qt::Key_R, IDC_RUNNER_PRIORITY},
        // The Priority box focuses its first list even after the other had the focus in it.
        {IDC_RUNNER_PRIORITY, Qt::Key_P, IDC_GLOBE_PRIORITY},
        {IDC_RUNNER_PRIORITY, Qt::Key_G, IDC_GLOBE_PRIORITY},
        {IDOK, Qt::Key_N, IDC_GLOBES},
    };
    COptionDialog dialog;
    dialog.m_nGlobes = 8;
    RunModal(dialog, [&] {
        QApplication::setActiveWindow(dialog.Widget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));
        const auto widget = [&](UINT id) { return dialog.GetDlgItem(int(id))->Widget(); };
        for (const Row& row : rows) {
            widget(row.from)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), row.key, Qt::AltModifier);
            QWidget* focus = QApplication::focusWidget();
            // A list's edit part has the focus for its list.
            if (focus && focus->parentWidget() == widget(row.to))
                focus = focus->parentWidget();
            EXPECT_EQ(focus, widget(row.to)) << row.from << " Alt+" << char(row.key);
        }
        // The count field's text is selected for typing over, as Tab would leave it.
        widget(IDC_GLOBE_PRIORITY)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(static_cast<QLineEdit*>(widget(IDC_GLOBES))->selectedText(), "8");
        dialog.EndDialog(IDCANCEL);
    });
}

// The boxes on the screen (no hook): fixed-size modal windows with a close button alone, at
// least as wide as a title bar needs for the title beside the window's icon and the three
// buttons of Qt's Wayland decoration (3 × 18 + spacing: 72, and the icon's 28), with the
// program's icon also when no window owns them.
TEST_F(DialogLayoutTest, MessageBoxesAreFixedModalAndWideEnoughForTheirTitle) {
    struct Row {
        const char* caption;
        const char* text;
    };
    const Row rows[] = {{"Skelvor", "ゲームはオシマイ\r\n得点は 460 だよん"},
                        {"Skelvor", "x"},
                        {"A caption longer than any text of its box", "x"}};
    SetMessageBoxHook({});
    for (const Row& row : rows) {
        QWidget* shown = nullptr;
        QSize size, minimum, maximum;
        Qt::WindowFlags flags;
        bool iconless = true;
        MessageBoxRequest request;
        request.caption = row.caption;
        request.text = row.text;
        WhileModal([&] { ShowMessageBox(request); },
                   [&](QWidget* box) {
                       shown = box;
                       ASSERT_NE(box, nullptr);
                       EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                       size = box->size();
                       minimum = box->minimumSize();
                       maximum = box->maximumSize();
                       flags = box->windowFlags();
                       iconless = box->windowIcon().isNull();
                       QTest::keyClick(box, Qt::Key_Escape);
                   });
        ASSERT_NE(shown, nullptr) << row.caption;
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(size.width(), QFontMetrics(bold).horizontalAdvance(row.caption) + 72 + 28)
            << row.caption;
        EXPECT_EQ(minimum, size);
        EXPECT_EQ(maximum, size);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(iconless);
    }
}

} // namespace
