#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Runs a test program on Qt's X11 platform, in an X server of its own (Xvfb, no window manager):
#   under_xvfb.sh [XVFB-OPTION...] -- TEST-PROGRAM [ARGS...]
# Exits 77 (skipped) where there is no Xvfb.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "skipped: no Xvfb"; exit 77; }
options=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
done
shift
fifo=$(mktemp -u /tmp/skelvor-xvfb.XXXXXX)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp "${options[@]}" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 30 display <&3 || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
