#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Skelvor against a real sound server: a PulseAudio server with a null sink, the program's music
# recorded from the sink's monitor, and the recording checked for the phrase's notes in order and
# at the tune's intervals. Also: with no way to make sound the program runs on and says why once.
#
#   music_e2e.sh PROGRAM    exits 0 when all is well, 77 when PulseAudio is not installed.
set -u

program=${1:?usage: music_e2e.sh PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for tool in pulseaudio parec pactl "$python"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/skelvor-e2e.XXXXXX)
server_pid=
recorder_pid=
silence_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
    [ -n "$silence_pid" ] && kill "$silence_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Everything private to this run: home, runtime directory, the server's socket.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
export QT_QPA_PLATFORM=offscreen
unset SKELVOR_MIDI_DEVICE
socket=$work/run/native
failures=0

# Polls COMMAND... every tenth of a second until it succeeds; false once SECONDS have gone by. The
# deadlines are generous: on a loaded machine the server, the recorder and the program start slowly.
wait_until() { # SECONDS COMMAND...
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}
# Whether FILE holds at least BYTES.
holds() { [ "$(stat -c %s "$1")" -ge "$2" ]; }
# Whether the recording FILE holds anything louder than the silence stream's zeros.
loud() {
    "$python" -c 'import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
sys.exit(0 if samples and max(abs(s) for s in samples) > 1000 else 1)' "$1"
}
# Whether the program's stream is on the sound server.
music_on_server() { pactl list sink-inputs 2>/dev/null | grep -q 'media.name = "Music"'; }

# 1. No way to make sound: the program starts, keeps running and says why once; silence that was
# asked for is told nothing.
check_silent() { # LABEL EXPECTED-TEXT-or-ANY-or-NOTHING
    local label=$1 expected=$2
    timeout 3 "$program" >"$work/out" 2>"$work/err"
    local rc=$?
    local lines
    lines=$(grep -c -E '^(No MIDI output devices|Wan.t open MIDI output device)$' "$work/err")
    if [ "$rc" -ne 124 ]; then
        echo "FAIL $label: the program ended on its own (exit $rc)"; cat "$work/err"; failures=$((failures + 1))
    elif [ "$expected" = NOTHING ] && [ "$lines" -ne 0 ]; then
        echo "FAIL $label: expected nothing said"; cat "$work/err"; failures=$((failures + 1))
    elif [ "$expected" != ANY ] && [ "$expected" != NOTHING ] && [ "$(grep -c -x "$expected" "$work/err")" -ne 1 ]; then
        echo "FAIL $label: expected \"$expected\" once on stderr"; cat "$work/err"; failures=$((failures + 1))
    elif [ "$lines" -gt 1 ]; then
        echo "FAIL $label: told more than once"; cat "$work/err"; failures=$((failures + 1))
    else
        echo "ok   $label"
    fi
}
SKELVOR_MIDI_DEVICE=none check_silent "silent with SKELVOR_MIDI_DEVICE=none" NOTHING
SKELVOR_MIDI_DEVICE="no such output" check_silent "a choice that matches no output" "No MIDI output devices"
# Without a sound server the built-in synthesizer cannot play; a sequencer port may still open.
PULSE_SERVER=unix:$work/run/absent check_silent "runs on without a sound server" ANY

# 2. The phrase through the desktop's sound server.
start_server() {
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
        --disallow-exit=no --log-target=file:"$work/pulse.log" \
        -L "module-null-sink sink_name=skelvor_e2e rate=44100" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" &
    server_pid=$!
    if ! wait_until 60 pactl info >/dev/null 2>&1; then
        echo "FAIL: the PulseAudio server did not start"; cat "$work/pulse.log"; exit 1
    fi
    # A sink with no stream on it records nothing: a stream of silence keeps it going from before
    # the program starts, so that the recording runs in real time and holds the program's first
    # note.
    pacat --raw --format=s16le --rate=8000 --channels=1 -d skelvor_e2e /dev/zero &
    silence_pid=$!
}
stop_server() {
    kill -KILL "$server_pid" "$silence_pid" 2>/dev/null
    wait "$server_pid" "$silence_pid" 2>/dev/null
    server_pid= silence_pid=
}
export PULSE_SERVER=unix:$socket
start_server

# Records the program's music for one run; 0 when the recording holds the phrase as it should,
# from its first note on.
play_and_check() { # ATTEMPT
    parec -d skelvor_e2e.monitor --format=s16le --rate=8000 --channels=1 --latency-msec=20 \
        --raw >"$work/music-$1.raw" &
    recorder_pid=$!
    # The recorder can take a second or two to deliver its first samples: the program starts once
    # half a second is on record, and plays until 7.5 s more are (the recording's own time, however
    # slowly the machine runs).
    wait_until 60 holds "$work/music-$1.raw" 8000
    local from
    from=$(stat -c %s "$work/music-$1.raw")
    "$program" >"$work/out" 2>"$work/err" &
    program_pid=$!
    wait_until 60 holds "$work/music-$1.raw" $((from + 7 * 16000 + 8000))
    local ended=
    if kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid"; wait "$program_pid" 2>/dev/null
    else
        wait "$program_pid"
        ended="exit $?"
    fi
    program_pid=
    kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null; recorder_pid=
    # SKELVOR_E2E_KEEP=DIR keeps the recordings and the logs there.
    [ -n "${SKELVOR_E2E_KEEP:-}" ] && cp "$work/music-$1.raw" "$work/pulse.log" "$work/err" "$SKELVOR_E2E_KEEP"/
    if [ -n "$ended" ]; then
        echo "FAIL: the program ended on its own ($ended)"; cat "$work/err"; return 2
    fi
    if grep -q -E 'MIDI output device' "$work/err"; then
        echo "FAIL: no music through the sound server:"; cat "$work/err"; return 2
    fi
    "$python" "$here/music_recording.py" "$work/music-$1.raw" 8000
}
# A recording can be spoilt by the machine (the sound server or the recorder starved of CPU on a
# loaded machine): one more try then, and both are shown. A fault of the program fails both.
play_and_check 1
result=$?
if [ "$result" -eq 1 ]; then
    echo "-- the recording did not hold the phrase; recording once more"
    play_and_check 2
    result=$?
fi
[ "$result" -eq 0 ] || failures=$((failures + 1))

# 3. The sound server goes away while the program plays and comes back: so does the music.
"$program" >"$work/out" 2>"$work/err" &
program_pid=$!
# Once its music has reached the server, the server goes for a second.
wait_until 60 music_on_server
stop_server
sleep 1
start_server
parec -d skelvor_e2e.monitor --format=s16le --rate=8000 --channels=1 --latency-msec=20 \
    --raw >"$work/after.raw" &
recorder_pid=$!
wait_until 60 loud "$work/after.raw"
kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null; recorder_pid=
if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid"
    echo "FAIL: the program ended when the sound server went (exit $?)"; cat "$work/err"
    failures=$((failures + 1))
else
    kill "$program_pid"; wait "$program_pid" 2>/dev/null
    # The silence stream records zeros: anything louder is the program's music.
    if loud "$work/after.raw"; then
        echo "ok   the music comes back with the sound server"
    else
        echo "FAIL: no music once the sound server came back"; cat "$work/err"
        failures=$((failures + 1))
    fi
fi

[ "$failures" -eq 0 ]
