// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The Option dialog: the spin, the priority lists, the count's data exchange on OK, Cancel, the
// Help! text, and the view's values going in and coming back.

#include "dialogs/COptionDialog.h"
#include "platform/dialogs/CComboBox.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/ModalDialog.h"
#include "tests/support/QtApp.h"
#include "view/CSkelvorView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// Runs the dialog in two ways: OptionDialogTest and the fixtures built on it open COptionDialog
// through RunModal, while OptionCommandTest reaches it through the view's Option command. Either
// way a callback works the controls while the dialog is open, and the values that should come back
// are checked after it has closed. Refusals and the help text are read from m_boxes. The names
// stand in list order, highest level first, so Down lowers a priority and Up raises it.
const char* const kNames[] = {
    "THREAD_PRIORITY_TIME_CRITICAL", "THREAD_PRIORITY_HIGHEST",      "THREAD_PRIORITY_ABOVE_NORMAL",
    "THREAD_PRIORITY_NORMAL",        "THREAD_PRIORITY_BELOW_NORMAL", "THREAD_PRIORITY_LOWEST",
    "THREAD_PRIORITY_IDLE",
};

// Expected for text that does not read as a whole number; text that does, but lies outside 1 to
// 10, gets kOutOfRange instead.
constexpr char kNoNumber[] = "整数を入力してください。";
constexpr char kOutOfRange[] = "1 から 10 までの整数を入力してください。";

// Gives the tests a filled dialog and finds its controls by resource id. The finders go through
// the dialog's widget, so they are used inside the RunModal callbacks.
class OptionDialogTest : public GameFixture {
protected:
    // The dialog as the view fills it: 8 globes, runner normal, globes below normal.
    void SetUp() override {
        GameFixture::SetUp();
        m_dialog.m_nGlobes = 8;
        // The two priorities differ, so a mix-up between the runner's and the globes' list would
        // show in the values coming back.
        m_dialog.m_nRunnerPriority = 0;
        m_dialog.m_nGlobePriority = -1;
    }

    QWidget* Window() const { return m_dialog.Widget(); }
    QLineEdit* Count() const { return ControlOf<QLineEdit>(Window(), IDC_GLOBES); }
    QWidget* Spin() const { return ControlOf<QWidget>(Window(), IDC_SPIN); }
    QComboBox* List(UINT id) const { return ControlOf<QComboBox>(Window(), id); }
    QPushButton* Button(UINT id) const { return ControlOf<QPushButton>(Window(), id); }
    QString CountText() const { return Count()->text(); }
    void ClickOk() const { Press(Button(IDOK)); }
    void ClickCancel() const { Press(Button(IDCANCEL)); }

    COptionDialog m_dialog;
};

TEST_F(OptionDialogTest, StartsWithTheValuesGivenAndBothListsHoldTheSevenNames) {
    m_dialog.m_nRunnerPriority = 2;
    m_dialog.m_nGlobePriority = 7; // none of the seven
    const int result = RunModal(m_dialog, [&] {
        EXPECT_EQ(CountText(), "8");
        for (UINT id : {IDC_RUNNER_PRIORITY, IDC_GLOBE_PRIORITY}) {
            // ASSERT_EQ returns from the callback only, not from the test; here it keeps the loop
            // below from asking for entries that do not exist.
            ASSERT_EQ(List(id)->count(), 7);
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(List(id)->itemText(i).toStdString(), kNames[i]) << id << " " << i;
        }
        EXPECT_EQ(List(IDC_RUNNER_PRIORITY)->currentText(), "THREAD_PRIORITY_HIGHEST");
        EXPECT_EQ(List(IDC_GLOBE_PRIORITY)->currentText(), "THREAD_PRIORITY_NORMAL");
        ClickOk();
    });
    EXPECT_EQ(result, IDOK);
    // A value that is not one of the seven comes back as it went in.
    EXPECT_EQ(m_dialog.m_nGlobePriority, 7);
    EXPECT_EQ(m_dialog.m_nRunnerPriority, 2);
    EXPECT_EQ(m_dialog.m_nGlobes, 8);
    EXPECT_TRUE(m_boxes.empty());
}

// One press of the spin: the dialog opens with initial, the field may be typed over, and shown is
// the field's text after a single step.
struct SpinCase {
    int initial;
    const char* typed; // typed over the field first, or null
    bool up;
    bool byKey; // the Up/Down key on the focused control, else its arrow button
    const char* shown;
};

class OptionSpinTest : public OptionDialogTest, public ::testing::WithParamInterface<SpinCase> {};

// The step starts from the stored count and not from the text in the field: with 8 stored and "3"
// typed, Up shows 9, not 4.
TEST_P(OptionSpinTest, StepsTheStoredCountWithinOneToTen) {
    const SpinCase c = GetParam();
    m_dialog.m_nGlobes = c.initial;
    RunModal(m_dialog, [&] {
        if (c.typed) {
            // Selecting all makes the keys replace the old text, so the field holds "3" and not a
            // mix of "8" and "3".
            Count()->selectAll();
            QTest::keyClicks(Count(), c.typed);
        }
        if (c.byKey) {
            QTest::keyClick(Spin(), c.up ? Qt::Key_Up : Qt::Key_Down);
        } else {
            // The arrow is picked by its direction, so the test does not depend on the order in
            // which the two buttons are found.
            const auto arrows = Spin()->findChildren<QToolButton*>();
            ASSERT_EQ(arrows.size(), 2);
            for (QToolButton* arrow : arrows)
                if (arrow->arrowType() == (c.up ? Qt::UpArrow : Qt::DownArrow))
                    arrow->click();
        }
        EXPECT_EQ(CountText().toStdString(), c.shown);
        ClickCancel();
    });
}

// Steps at 10 and at 1 stay where they are and do not wrap, by arrow and by key alike; from 5 one
// step gives 6 or 4.
INSTANTIATE_TEST_SUITE_P(Table, OptionSpinTest,
                         ::testing::Values(SpinCase{10, nullptr, true, false, "10"},
                                           SpinCase{10, nullptr, true, true, "10"},
                                           SpinCase{1, nullptr, false, false, "1"},
                                           SpinCase{1, nullptr, false, true, "1"},
                                           SpinCase{5, nullptr, true, false, "6"},
                                           SpinCase{5, nullptr, false, true, "4"},
                                           SpinCase{8, "3", true, false, "9"},
                                           SpinCase{8, "3", true, true, "9"}));

TEST_F(OptionDialogTest, SpinRepeatsAndStopsAtTheLimits) {
    m_dialog.m_nGlobes = 3;
    RunModal(m_dialog, [&] {
        // From 3, seven presses reach 10 and the other five change nothing. Presses past the limit
        // are not saved up: three Downs then give 7, where an unlimited count would have gone to
        // 15 and back to 12.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(Spin(), Qt::Key_Up);
        EXPECT_EQ(CountText(), "10");
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(Spin(), Qt::Key_Down);
        EXPECT_EQ(CountText(), "7");
        ClickOk();
    });
    EXPECT_EQ(m_dialog.m_nGlobes, 7);
}

// One text put in the count field before OK. The saved value is compared only where message is
// null, so the 0 in the refused rows has no meaning.
struct OkCase {
    const char* typed;
    const char* message; // the refusal's text, or null when OK passes
    int saved;           // m_nGlobes when it passes
};

class OptionOkTest : public OptionDialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OptionOkTest, OkPassesOnlyACountFromOneToTen) {
    const OkCase c = GetParam();
    bool stayedOpen = false;
    const int result = RunModal(m_dialog, [&] {
        Count()->setText(QString::fromUtf8(c.typed));
        ClickOk();
        // An accepted OK hides the window and the callback ends here. After a refusal it goes on
        // to check the field and then cancels, which is why the refused rows expect IDCANCEL as
        // the result.
        if (!Window()->isVisible())
            return;
        stayedOpen = true;
        // The field has the focus back, its text selected for typing over.
        EXPECT_EQ(Window()->focusWidget(), Count());
        EXPECT_EQ(Count()->selectedText(), Count()->text());
        ClickCancel();
    });
    if (c.message) {
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(result, IDCANCEL);
        // Exactly one box: a single OK must not report both that the text is no number and that it
        // is out of range.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.message);
        EXPECT_EQ(m_boxes[0].caption, "Skelvor");
        EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    } else {
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(m_dialog.m_nGlobes, c.saved);
    }
}

// Spaces around the number and a plus sign are accepted, but a trailing letter makes "4x" no
// number at all. "-3" is read as a number and fails on the range. "99999999999" is too big for a
// 32-bit int and must still get the range text, so overflow may be neither wrapped into a valid
// count nor taken for missing digits.
INSTANTIATE_TEST_SUITE_P(Table, OptionOkTest,
                         ::testing::Values(OkCase{"", kNoNumber, 0}, OkCase{"abc", kNoNumber, 0},
                                           OkCase{"4x", kNoNumber, 0}, OkCase{"0", kOutOfRange, 0},
                                           OkCase{"11", kOutOfRange, 0},
                                           OkCase{"-3", kOutOfRange, 0},
                                           OkCase{"99999999999", kOutOfRange, 0},
                                           OkCase{" 5 ", nullptr, 5}, OkCase{"1", nullptr, 1},
                                           OkCase{"10", nullptr, 10}, OkCase{"+7", nullptr, 7}));

TEST_F(OptionDialogTest, SpinAfterARefusedCountStepsFromWhatOkRead) {
    RunModal(m_dialog, [&] {
        Count()->setText("abc");
        ClickOk(); // refused; the count read was 0
        // Up adds one to that 0. Had the refused OK left the stored count at the opening 8, the
        // field would show 9 here.
        QTest::keyClick(Spin(), Qt::Key_Up);
        EXPECT_EQ(CountText(), "1");
        ClickOk();
    });
    EXPECT_EQ(m_dialog.m_nGlobes, 1);
}

// The keys a list gets: the arrow keys on the closed list, or Alt+Down to drop it down, the
// keys in the dropped-down list and Enter to choose.
struct ListKeyCase {
    int initial;   // the runner's and the globes' value going in
    bool dropDown; // the keys go to the dropped-down list
    std::vector<Qt::Key> keys;
    const char* highlighted; // the dropped-down list's current entry before the keys
    const char* shown;       // the list's text after them
    int value;               // the value coming back after OK
};

class OptionListKeyTest : public OptionDialogTest,
                          public ::testing::WithParamInterface<ListKeyCase> {};

// Both lists get the same start value and the same keys, one after the other in one dialog, so a
// list wired differently from its twin fails. Their values are read back together after the single
// OK.
TEST_P(OptionListKeyTest, TheArrowKeysAndTheOpenListMoveOnFromTheLevelShown) {
    const ListKeyCase c = GetParam();
    m_dialog.m_nRunnerPriority = c.initial;
    m_dialog.m_nGlobePriority = c.initial;
    const int result = RunModal(m_dialog, [&] {
        for (UINT id : {IDC_RUNNER_PRIORITY, IDC_GLOBE_PRIORITY}) {
            QComboBox* list = List(id);
            if (c.dropDown) {
                list->showPopup();
                QAbstractItemView* popup = list->view();
                // The drop-down is a window of its own and has to be on screen before the keys are
                // sent to it.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
                // Checked before any key, since the keys move on from this entry: with -2 it is
                // LOWEST, and one Up then reaches BELOW_NORMAL.
                EXPECT_EQ(popup->currentIndex().data().toString().toStdString(), c.highlighted)
                    << id;
                for (Qt::Key key : c.keys)
                    QTest::keyClick(popup, key);
                // Return commits the highlighted entry even if no key has moved it. That is a
                // choice, so 7 becomes 0 here, whereas OK with the list untouched keeps the 7.
                QTest::keyClick(popup, Qt::Key_Return);
            } else {
                for (Qt::Key key : c.keys)
                    QTest::keyClick(list, key);
            }
            EXPECT_EQ(list->currentText().toStdString(), c.shown) << id;
        }
        ClickOk();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dialog.m_nRunnerPriority, c.value);
    EXPECT_EQ(m_dialog.m_nGlobePriority, c.value);
}

// Keys move by list position, not by number. From -1, the fifth entry, two Downs pass LOWEST (-2)
// and end on IDLE, the seventh, whose value is -15. The highlighted text is compared only in rows
// that drop the list down.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionListKeyTest,
    ::testing::Values(
        ListKeyCase{0, false, {Qt::Key_Down}, "", "THREAD_PRIORITY_BELOW_NORMAL", -1},
        ListKeyCase{0, false, {Qt::Key_Up}, "", "THREAD_PRIORITY_ABOVE_NORMAL", 1},
        ListKeyCase{-1, false, {Qt::Key_Down, Qt::Key_Down}, "", "THREAD_PRIORITY_IDLE", -15},
        // The ends hold: no key moves past the first or the last entry.
        ListKeyCase{2, false, {Qt::Key_Up, Qt::Key_Up}, "", "THREAD_PRIORITY_TIME_CRITICAL", 15},
        ListKeyCase{-15, false, {Qt::Key_Down}, "", "THREAD_PRIORITY_IDLE", -15},
        // A value that is none of the seven shows as NORMAL and steps from there.
        ListKeyCase{7, false, {Qt::Key_Up}, "", "THREAD_PRIORITY_ABOVE_NORMAL", 1},
        ListKeyCase{
            0, true, {Qt::Key_Down}, "THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL", -1},
        ListKeyCase{
            -2, true, {Qt::Key_Up}, "THREAD_PRIORITY_LOWEST", "THREAD_PRIORITY_BELOW_NORMAL", -1},
        // Enter on the entry shown chooses it: the value becomes that level.
        ListKeyCase{7, true, {}, "THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_NORMAL", 0}));

TEST_F(OptionDialogTest, TypingIntoAListsEditPartChangesNoValue) {
    RunModal(m_dialog, [&] {
        // An active window, so that the focus really leaves the lists and finishes their edits.
        QApplication::setActiveWindow(Window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        for (UINT id : {IDC_RUNNER_PRIORITY, IDC_GLOBE_PRIORITY}) {
            // A combo box has a line edit only when it is editable; otherwise this pointer is
            // null, which the next line checks.
            QLineEdit* edit = List(id)->lineEdit();
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            // The text is an exact entry of the list, so a list that matched typed text to its
            // entries would bring back -15 instead of the value it was given.
            QTest::keyClicks(edit, "THREAD_PRIORITY_IDLE");
            QTest::keyClick(edit, Qt::Key_Tab);
        }
        Count()->setFocus(); // the lists lose the focus, finishing their edits
        ClickOk();
    });
    // Still the values from SetUp: only a choice made in the list may change them, not text in its
    // edit part.
    EXPECT_EQ(m_dialog.m_nRunnerPriority, 0);
    EXPECT_EQ(m_dialog.m_nGlobePriority, -1);
}

TEST_F(OptionDialogTest, HelpShowsThePriorityWarningAndLeavesTheDialogOpen) {
    RunModal(m_dialog, [&] {
        Press(Button(IDC_PRIORITY_HELP));
        // Checked while the callback still runs, because the Cancel below closes the window
        // whatever the help button did.
        EXPECT_TRUE(Window()->isVisible());
        ClickCancel();
    });
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "高いプライオリティを選択すると、\r\n"
                               "システム全体の動作に影響を与えます.\r\n"
                               "解説を良く読んでください.");
    EXPECT_EQ(m_boxes[0].caption, "Skelvor");
    // The type is compared as a whole, so the help box must carry no icon flag, unlike the
    // exclamation box of a refused count.
    EXPECT_EQ(m_boxes[0].type, MB_OK);
}

TEST_F(OptionDialogTest, EnterInTheCountFieldPressesOk) {
    const int result = RunModal(m_dialog, [&] {
        Count()->setText("6");
        // The key goes to the field, not to the OK button, and must still run the same data
        // exchange: the 6 has to reach m_nGlobes.
        QTest::keyClick(Count(), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dialog.m_nGlobes, 6);
}

// The view's values through the Option command: taken back only after OK.
class OptionCommandTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The view starts from known values that all differ from what ChangeAllAndClose enters, so
        // a value wrongly taken or wrongly kept is visible.
        Hook().SetMaxGlobes(8);
        Hook().SetRunnerPriority(0);
        Hook().SetGlobePriority(-1);
    }
    // Opens the dialog from the menu, changes the count to 3 and both lists one level down,
    // then closes it.
    void ChangeAllAndClose(const std::function<void(QWidget*)>& close) {
        WhileModal(
            [&] { Command(ID_OPTION); },
            [&](QWidget* dialog) {
                // Stops the callback before the null pointer is used if no dialog came up.
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Option");
                ControlOf<QLineEdit>(dialog, IDC_GLOBES)->setText("3");
                // From the values of SetUp, one Down takes the runner from 0 to -1 and the next
                // line takes the globes from -1 to -2.
                QTest::keyClick(ControlOf<QComboBox>(dialog, IDC_RUNNER_PRIORITY), Qt::Key_Down);
                QTest::keyClick(ControlOf<QComboBox>(dialog, IDC_GLOBE_PRIORITY), Qt::Key_Down);
                close(dialog);
            });
    }
};

TEST_F(OptionCommandTest, OkTakesTheValuesIntoTheView) {
    ChangeAllAndClose([](QWidget* dialog) { Press(ControlOf<QPushButton>(dialog, IDOK)); });
    EXPECT_EQ(Hook().MaxGlobes(), 3);
    EXPECT_EQ(Hook().RunnerPriority(), -1);
    EXPECT_EQ(Hook().GlobePriority(), -2);
}

TEST_F(OptionCommandTest, CancelEscapeAndTheCloseButtonKeepTheViewsValues) {
    // The three ways out that must discard the edits. Each is run on a dialog with all three
    // values changed, so a path that saved any of them would fail.
    const std::vector<std::function<void(QWidget*)>> closers = {
        [](QWidget* dialog) { Press(ControlOf<QPushButton>(dialog, IDCANCEL)); },
        [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        [](QWidget* dialog) { dialog->close(); },
    };
    for (const auto& close : closers) {
        // Every round relies on the one before it having left the view at 8, 0 and -1, since SetUp
        // runs only once for the test.
        ChangeAllAndClose(close);
        EXPECT_EQ(Hook().MaxGlobes(), 8);
        EXPECT_EQ(Hook().RunnerPriority(), 0);
        EXPECT_EQ(Hook().GlobePriority(), -1);
        // No modal dialog may be left behind, or the next round would open on top of it.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(OptionCommandTest, ARefusedCountKeepsTheViewsValuesUntilAValidOk) {
    WhileModal([&] { Command(ID_OPTION); },
               [&](QWidget* dialog) {
                   ControlOf<QLineEdit>(dialog, IDC_GLOBES)->setText("11");
                   Press(ControlOf<QPushButton>(dialog, IDOK));
                   // Read while the dialog is still open: the refused 11 must not have reached the
                   // view, and the dialog must still be the active modal one.
                   EXPECT_EQ(Hook().MaxGlobes(), 8);
                   EXPECT_EQ(QApplication::activeModalWidget(), dialog);
                   ControlOf<QLineEdit>(dialog, IDC_GLOBES)->setText("10");
                   Press(ControlOf<QPushButton>(dialog, IDOK));
               });
    // The upper limit itself is valid, and the earlier refusal does not stop the second OK from
    // handing it over.
    EXPECT_EQ(Hook().MaxGlobes(), 10);
    // The one box belongs to the 11; accepting the 10 adds none.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, kOutOfRange);
}

TEST_F(OptionCommandTest, AHigherLimitLetsTheTimerAddGlobesToTheGameInProgress) {
    Hook().SetMaxGlobes(2);
    Command(ID_STARTSTOP);
    // Sends the timer message straight to the view, so the test sets the number of ticks itself
    // and does not wait for a real timer.
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i)
            View()->SendMessage(WM_TIMER, 1, 0);
    };
    // One tick more than the limit of 2, so that the count of 2 shows the limit holding and not
    // merely the ticks running out.
    tick(3);
    EXPECT_EQ(View()->GlobesCreated(), 2);
    WhileModal([&] { Command(ID_OPTION); },
               [&](QWidget* dialog) {
                   ControlOf<QLineEdit>(dialog, IDC_GLOBES)->setText("4");
                   Press(ControlOf<QPushButton>(dialog, IDOK));
               });
    // Taking the new limit must not stop or restart the game; the two globes already created still
    // count towards the 4.
    EXPECT_TRUE(View()->IsRunning());
    // Two globes are missing up to the new limit, and the third tick again shows that the count
    // stops there.
    tick(3);
    EXPECT_EQ(View()->GlobesCreated(), 4);
    Command(ID_STARTSTOP);
}

} // namespace
