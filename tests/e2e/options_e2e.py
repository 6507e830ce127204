# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The Option dialog and the About box in a real window, read through the accessibility tree:
opened from the menu bar, the caption, the seven priority names of both lists in order, the
labels that name the controls, the mnemonics, the Help! warning, a refused count and an accepted one, Cancel;
the About box's texts. Screenshots of both dialogs go to the output folder."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, gone, parse_args, settled, wait_for  # noqa: E402

NAMES = [
    "THREAD_PRIORITY_TIME_CRITICAL", "THREAD_PRIORITY_HIGHEST", "THREAD_PRIORITY_ABOVE_NORMAL",
    "THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL", "THREAD_PRIORITY_LOWEST",
    "THREAD_PRIORITY_IDLE",
]
HELP = "高いプライオリティを選択すると、\nシステム全体の動作に影響を与えます.\n解説を良く読んでください."
OUT_OF_RANGE = "1 から 10 までの整数を入力してください。"



def labelled_by(Atspi, node):
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            return " ".join(relation.get_target(i).get_name() for i in range(relation.get_n_targets()))
    return None


def text_of(Atspi, node):
    return Atspi.Text.get_text(node, 0, -1)


def open_option(app):
    app.menu("Option...")
    return app.find("dialog", "Option")


def main():
    args = parse_args()

    with Session(args.out) as s:
        with s.start(args.binary) as app:
            app.window()
            Atspi = s.atspi()
            dialog = open_option(app)
            # The dialog's controls are read once they are all in the tree.
            lists = settled(lambda: [n for n in app.nodes(dialog) if n.get_role_name() == "combo box"],
                            lambda found: len(found) == 2)
            assert len(lists) == 2, len(lists)
            for combo in lists:
                items = settled(lambda: app.names("list item", combo), lambda found: found == NAMES)
                assert items == NAMES, items
            # Each list is named by its label, its edit part too; the level is its text.
            assert sorted(labelled_by(Atspi, c) for c in lists) == ["Globes:", "Runner:"]
            assert sorted(c.get_name() for c in lists) == ["Globes:", "Runner:"]
            for combo in lists:
                edit = app.find("text", combo.get_name(), under=combo)
                assert text_of(Atspi, edit) == {"Globes:": "THREAD_PRIORITY_BELOW_NORMAL",
                                                "Runner:": "THREAD_PRIORITY_NORMAL"}[combo.get_name()]
            count = app.find("text", "Number of Globes", under=dialog)
            assert text_of(Atspi, count) == "8", text_of(Atspi, count)
            buttons = settled(lambda: app.names("push button", dialog),
                              lambda found: {"OK", "Cancel", "Help!"} <= set(found))
            for wanted in ("OK", "Cancel", "Help!"):
                assert wanted in buttons, buttons
            s.screenshot("options-dialog.png")

            # Alt and a group's or label's mnemonic focus the control after it.
            def focused():
                for n in app.nodes(dialog):
                    if n.get_role_name() in ("text", "combo box") and \
                            n.get_state_set().contains(Atspi.StateType.FOCUSED):
                        return n.get_name()
                return None
            for key, name in (("alt+r", "Runner:"), ("alt+p", "Globes:"), ("alt+n", "Number of Globes")):
                s.run(["xdotool", "key", key])
                got = settled(focused, lambda found, name=name: found == name)
                assert got == name, (key, got)

            app.press(app.find("push button", "Help!", under=dialog))
            box, text = app.message_box("Skelvor")
            assert text == HELP, repr(text)
            app.dismiss(box)
            wait_for(gone(app, "alert", "Skelvor"), what="the warning to close")

            # A count out of range is refused and the dialog stays; a good one closes it.
            Atspi.EditableText.set_text_contents(count, "11")
            app.press(app.find("push button", "OK", under=dialog))
            box, text = app.message_box("Skelvor")
            assert text == OUT_OF_RANGE, repr(text)
            app.dismiss(box)
            wait_for(gone(app, "alert", "Skelvor"), what="the range message to close")
            assert app.find("dialog", "Option")
            Atspi.EditableText.set_text_contents(count, "5")
            app.press(app.find("push button", "OK", under=dialog))
            wait_for(gone(app, "dialog", "Option"), what="the dialog to close")

            dialog = open_option(app)
            count = app.find("text", "Number of Globes", under=dialog)
            assert text_of(Atspi, count) == "5", text_of(Atspi, count)
            Atspi.EditableText.set_text_contents(count, "9")
            app.press(app.find("push button", "Cancel", under=dialog))
            wait_for(gone(app, "dialog", "Option"), what="the dialog to close")
            dialog = open_option(app)
            count = app.find("text", "Number of Globes", under=dialog)
            assert text_of(Atspi, count) == "5", text_of(Atspi, count)
            app.press(app.find("push button", "Cancel", under=dialog))
            wait_for(gone(app, "dialog", "Option"), what="the dialog to close")

            app.check_about_box(screenshot="about-box.png")

            app.exit_from_menu()
    print("e2e options: all checks passed")


if __name__ == "__main__":
    main()
