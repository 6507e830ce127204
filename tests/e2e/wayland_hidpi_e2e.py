# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The program natively under Wayland at output scale 2, in a headless Weston that the test
starts: the play field comes out at twice its size in device pixels, and the runner's 2x2 dot
as a sharp 4x4 square, not smoothed into the white around it."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import parse_args  # noqa: E402
from wayland import WaylandSession  # noqa: E402
from wayland_e2e import BLUE, globe_pixels, shot_of_a_game  # noqa: E402


def logical_field(s, app, frame):
    """The play field's size in logical pixels, from the accessibility tree: the frame less its
    menu bar."""
    window = s.atspi().CoordType.WINDOW
    size = frame.get_extents(window)
    bar = app.find("menu bar").get_extents(window)
    return size.width, size.height - bar.height


def main():
    args = parse_args()

    with WaylandSession(args.out, scale=2) as s:
        with s.start(args.binary) as app:
            frame = app.window()
            field = logical_field(s, app, frame)
            found2, globe2, field2 = shot_of_a_game(s, app, frame, "wayland-scale2.png", 16)
            # Twice the size in device pixels: the 2x2 dot is a sharp 4x4 square, with no
            # pixels of blue blended into the white field around it.
            assert abs(field2[0] - 2 * field[0]) <= 8 and abs(field2[1] - 2 * field[1]) <= 8, (field, field2)
            assert found2.get(BLUE, 0) >= 16 and found2[BLUE] % 16 == 0, found2.get(BLUE)
            blended = sum(n for (r, g, b), n in found2.items() if b == 255 and r == g and 0 < r < 255)
            assert blended == 0, "%d smoothed pixels at the dot" % blended
            assert globe_pixels(globe2) >= 4 * 500, globe_pixels(globe2)
            app.exit_from_menu()
    print("e2e wayland at scale 2: all checks passed")


if __name__ == "__main__":
    main()
