#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Skelvor against each sound output this machine can run, its music recorded from outside, as a
# listener's tools record it, and checked for two whole cycles of the phrase: every note, in
# order, at the tune's intervals (music_recording.py). The outputs:
#   pulse         a PulseAudio server with a null sink, recorded at the recorder's default latency
#                 (as most recorders and monitoring tools ask) and at 20 ms;
#   pulse-2s      the same, with another client holding a 2 s buffer on the sink;
#   pipewire      PipeWire with its PulseAudio service and WirePlumber, recorded the same way;
#   alsa          no sound server: ALSA's null device, its samples kept by ALSA's file plugin
#                 (a machine without sound hardware, and a container, has no loopback device).
# Also: the music comes back when the sound server goes and comes back, and with no way to make
# sound the program runs on and says why once.
#
#   music_e2e.sh PROGRAM    exits 0 when all is well, 77 when no sound output could be run.
set -u

program=${1:?usage: music_e2e.sh PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
command -v "$python" >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }

work=$(mktemp -d /tmp/skelvor-e2e.XXXXXX)
pids=()
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Everything private to this run: home, runtime directory, the servers' sockets, the session bus.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
export QT_QPA_PLATFORM=offscreen
unset SKELVOR_MIDI_DEVICE DBUS_SESSION_BUS_ADDRESS DISPLAY PULSE_SERVER
failures=0
ran=0

# Polls COMMAND... every tenth of a second until it succeeds; false once SECONDS have gone by. The
# deadlines are generous: on a loaded machine the servers, the recorder and the program start
# slowly.
wait_until() { # SECONDS COMMAND...
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}
have() { command -v "$1" >/dev/null; }
# Whether FILE holds at least BYTES.
holds() { [ -e "$1" ] && [ "$(stat -c %s "$1")" -ge "$2" ]; }
# Whether the recording FILE (16-bit samples) holds anything louder than silence.
loud() {
    "$python" -c 'import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
sys.exit(0 if samples and max(abs(s) for s in samples) > 1000 else 1)' "$1"
}
# Whether the program's stream is on the sound server.
music_on_server() { pactl list sink-inputs 2>/dev/null | grep -q 'application.process.binary = "skelvor'; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# 1. No way to make sound: the program starts, keeps running and says why once; silence that was
# asked for is told nothing.
check_silent() { # LABEL EXPECTED-TEXT-or-ANY-or-NOTHING
    local label=$1 expected=$2
    timeout 3 "$program" >"$work/out" 2>"$work/err"
    local rc=$?
    local lines
    lines=$(grep -c -E '^(No MIDI output devices|Wan.t open MIDI output device)$' "$work/err")
    if [ "$rc" -ne 124 ]; then
        fail "$label: the program ended on its own (exit $rc)"; cat "$work/err"
    elif [ "$expected" = NOTHING ] && [ "$lines" -ne 0 ]; then
        fail "$label: expected nothing said"; cat "$work/err"
    elif [ "$expected" != ANY ] && [ "$expected" != NOTHING ] && [ "$(grep -c -x "$expected" "$work/err")" -ne 1 ]; then
        fail "$label: expected \"$expected\" once on stderr"; cat "$work/err"
    elif [ "$lines" -gt 1 ]; then
        fail "$label: told more than once"; cat "$work/err"
    else
        echo "ok   $label"
    fi
}
SKELVOR_MIDI_DEVICE=none check_silent "silent with SKELVOR_MIDI_DEVICE=none" NOTHING
SKELVOR_MIDI_DEVICE="no such output" check_silent "a choice that matches no output" "No MIDI output devices"
# Without a sound server (and ALSA's default device nowhere) the built-in synthesizer cannot play;
# a sequencer port may still open.
PULSE_SERVER=unix:$work/run/absent check_silent "runs on without a sound server" ANY

# 2. The servers, each started afresh and stopped by the case that uses it.
pulse_socket=$work/run/pulse-native
start_pulse() {
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=no \
        --disallow-exit=no --log-target=file:"$work/server.log" \
        -L "module-null-sink sink_name=skelvor_e2e rate=44100" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket" &
    server_pids=($!)
    export PULSE_SERVER=unix:$pulse_socket
    wait_until 60 pactl info >/dev/null 2>&1 || { echo "the PulseAudio server did not start"; return 1; }
}
# PipeWire as a desktop runs it: the server, its session manager and its PulseAudio service, on
# a session bus of their own (WirePlumber does not start without one).
start_pipewire() {
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' ') || return 1
    export DBUS_SESSION_BUS_ADDRESS=${bus%% *}
    local bus_pid=${bus#* }
    pipewire >"$work/server.log" 2>&1 &
    server_pids=($! ${bus_pid% })
    # WirePlumber and the PulseAudio service give up at once where the server's socket is not
    # there yet, as on a loaded machine.
    wait_until 60 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "PipeWire did not start"; return 1; }
    wireplumber >>"$work/server.log" 2>&1 &
    server_pids+=($!)
    pipewire-pulse >>"$work/server.log" 2>&1 &
    server_pids+=($!)
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    wait_until 60 pactl info >/dev/null 2>&1 || { echo "PipeWire's PulseAudio service did not start"; return 1; }
    pactl load-module module-null-sink sink_name=skelvor_e2e >/dev/null || return 1
    wait_until 60 sh -c 'pactl list short sinks | grep -q skelvor_e2e' || return 1
    pactl set-default-sink skelvor_e2e
}
stop_server() {
    kill -KILL "${server_pids[@]}" 2>/dev/null
    wait "${server_pids[@]}" 2>/dev/null
    server_pids=()
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
}
server_pids=()

# The program's music for one run, recorded by RECORD... (its output: signed 16-bit mono samples
# at RATE, kept in RAW, from before the program starts); 0 when the recording holds two cycles of
# the phrase as it should, from its first note on.
record_and_check() { # LABEL RAW RATE RECORD...
    local label=$1 raw=$2 rate=$3
    shift 3
    "$@" >"$raw" &
    local recorder=$!
    pids+=("$recorder")
    # The recorder can take a second or two to deliver its first samples (a sink with no stream
    # may deliver none: the program starts after a few seconds then).
    wait_until 5 holds "$raw" $((rate / 4))
    local from
    from=$(stat -c %s "$raw")
    "$program" >"$work/out" 2>"$work/err" &
    program_pid=$!
    # Two cycles of 3.1 s after the first note, and time for the output to start and its latency:
    # 10 s on record (the recording's own time, however slowly the machine runs).
    wait_until 90 holds "$raw" $((from + 10 * rate * 2))
    local ended= named
    if kill -0 "$program_pid" 2>/dev/null; then
        # The process keeps its own name (what ps, top and pkill go by), whichever of its threads
        # plays the music.
        named=$(cat "/proc/$program_pid/comm" 2>/dev/null)
        kill "$program_pid"; wait "$program_pid" 2>/dev/null
    else
        wait "$program_pid"
        ended="exit $?"
    fi
    program_pid=
    kill "$recorder"; wait "$recorder" 2>/dev/null
    # SKELVOR_E2E_KEEP=DIR keeps the recordings and the logs there.
    [ -n "${SKELVOR_E2E_KEEP:-}" ] && cp "$raw" "$work/err" "$SKELVOR_E2E_KEEP"/ && \
        { [ -e "$work/server.log" ] && cp "$work/server.log" "$SKELVOR_E2E_KEEP/$label.log"; }
    if [ -n "$ended" ]; then
        echo "$label: the program ended on its own ($ended)"; cat "$work/err"; return 2
    fi
    if grep -q -E 'MIDI output device' "$work/err"; then
        echo "$label: no music:"; cat "$work/err"; return 2
    fi
    local own
    own=$(basename "$program")
    if [ "$named" != "${own:0:15}" ]; then
        echo "$label: the process is named \"$named\" in the process table, not \"${own:0:15}\""
        return 2
    fi
    "$python" "$here/music_recording.py" "$raw" "$rate"
}
# A recording can be spoilt by the machine (the sound server or the recorder starved of CPU on a
# loaded machine): one more try then, and both are shown. A fault of the program fails both.
check_music() { # LABEL RAW RATE RECORD...
    local label=$1
    echo "-- $label"
    record_and_check "$@"
    local result=$?
    if [ "$result" -eq 1 ]; then
        echo "-- $label: the recording did not hold the phrase; recording once more"
        record_and_check "$@"
        result=$?
    fi
    ran=$((ran + 1))
    if [ "$result" -eq 0 ]; then echo "ok   $label"; else fail "$label"; fi
}
parec_at() { # LATENCY-OPTION...: the null sink's monitor, as the recorder asks by default or not
    parec -d skelvor_e2e.monitor --format=s16le --rate=8000 --channels=1 --raw "$@" 2>/dev/null
}

if have pulseaudio && have parec && have pactl && have pacat; then
    if start_pulse; then
        # As most recorders ask: no latency of their own. The sink runs at the latency its
        # streams ask for, the program's alone.
        check_music "PulseAudio, recorded at the recorder's default latency" "$work/pulse.raw" 8000 \
            parec_at
        # A recorder that asks for 20 ms runs the sink at that latency.
        check_music "PulseAudio, recorded at 20 ms" "$work/pulse20.raw" 8000 parec_at --latency-msec=20
        stop_server
    else
        fail "PulseAudio"; cat "$work/server.log"
    fi
    # Another client holding a 2 s buffer of silence: the sink runs at a second's latency until
    # the program's stream asks for less. (The extra stream is the point of this case.)
    if start_pulse; then
        pacat --raw --format=s16le --rate=8000 --channels=1 --latency-msec=2000 -d skelvor_e2e \
            /dev/zero 2>/dev/null &
        server_pids+=($!)
        check_music "PulseAudio with a client holding 2 s" "$work/pulse2s.raw" 8000 parec_at
        stop_server
    else
        fail "PulseAudio"; cat "$work/server.log"
    fi
    # 3. The sound server goes away while the program plays and comes back: so does the music.
    if start_pulse; then
        "$program" >"$work/out" 2>"$work/err" &
        program_pid=$!
        # Once its music has reached the server, the server goes for a second.
        wait_until 60 music_on_server
        stop_server
        sleep 1
        start_pulse
        parec_at --latency-msec=20 >"$work/after.raw" &
        recorder=$!
        wait_until 60 loud "$work/after.raw"
        kill "$recorder"; wait "$recorder" 2>/dev/null
        ran=$((ran + 1))
        if ! kill -0 "$program_pid" 2>/dev/null; then
            wait "$program_pid"
            fail "the program ended when the sound server went (exit $?)"; cat "$work/err"
        else
            kill "$program_pid"; wait "$program_pid" 2>/dev/null
            if loud "$work/after.raw"; then
                echo "ok   the music comes back with the sound server"
            else
                fail "no music once the sound server came back"; cat "$work/err"
            fi
        fi
        program_pid=
        stop_server
    fi
else
    echo "skip PulseAudio: pulseaudio or its tools (pulseaudio-utils) are not installed"
fi

if have pipewire && have pipewire-pulse && have wireplumber && have parec && have dbus-daemon; then
    if start_pipewire; then
        check_music "PipeWire, recorded at the recorder's default latency" "$work/pipewire.raw" 8000 \
            parec_at
    else
        fail "PipeWire did not start"; cat "$work/server.log"
    fi
    stop_server
else
    echo "skip PipeWire: pipewire, pipewire-pulse or wireplumber is not installed"
fi

# ALSA without a sound server: the default device is the null device, and ALSA's file plugin keeps
# what the program plays (16-bit stereo at the synthesizer's rate); its left channel, every other
# frame, is the recording. No server runs: PulseAudio's address leads nowhere.
alsa_dir=$work/alsa
mkdir -p "$alsa_dir"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$alsa_dir/played.raw"
    format "raw"
}
EOF
alsa_mono() { # the left channel of every other frame of the file plugin's recording
    "$python" -c 'import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
open(sys.argv[2], "wb").write(samples[0::4].tobytes())' "$alsa_dir/played.raw" "$alsa_dir/mono.raw"
}
export PULSE_SERVER=unix:$work/run/absent
echo "-- ALSA's null device (no sound server)"
"$program" >"$work/out" 2>"$work/err" &
program_pid=$!
# The file grows as the program plays, 22050 frames of 4 bytes a second: 10 s of it.
if wait_until 90 holds "$alsa_dir/played.raw" $((10 * 22050 * 4)); then
    kill "$program_pid"; wait "$program_pid" 2>/dev/null
    program_pid=
    alsa_mono
    ran=$((ran + 1))
    if "$python" "$here/music_recording.py" "$alsa_dir/mono.raw" 11025; then
        echo "ok   ALSA's null device"
    else
        fail "ALSA's null device"
    fi
else
    kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null
    program_pid=
    if [ -e "$alsa_dir/played.raw" ]; then
        fail "ALSA's null device: the program stopped playing"; cat "$work/err"
    else
        echo "skip ALSA: the program played nothing through ALSA's default device"; cat "$work/err"
    fi
fi
rm -f "$HOME/.asoundrc"
unset PULSE_SERVER

[ "$ran" -gt 0 ] || { echo "SKIP: no sound output could be run"; exit 77; }
[ "$failures" -eq 0 ]
