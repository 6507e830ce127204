#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

# Runs the priority test program as an ordinary user in one set-up:
#   run_as_user.sh limit|rtkit|none TEST-PROGRAM [ARGS...]
# Started as root, it runs a copy of the program (in a folder that user can read) as uid 65534;
# otherwise as the calling user. RLIMIT_NICE is 0, but for "limit": soft 0 and hard 35, what a
# limits.conf entry "nice -15" gives. "rtkit" starts a system bus of its own with rtkit-daemon
# and polkitd on it, polkit's rules coming from a private mount namespace; that needs root.
# Exits 77 (skipped) where a set-up cannot be made here.
set -euo pipefail
setup=$1
program=$2
shift 2

skip() {
    echo "skipped: $*"
    exit 77
}

work=$(mktemp -d /tmp/skelvor-priority.XXXXXX)
pids=()
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for log in "$work"/*.log; do
            [ -f "$log" ] && sed "s|^|$(basename "$log"): |" "$log"
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"

root=false
[ "$(id -u)" -eq 0 ] && root=true
as_user=()
if $root; then
    command -v setpriv >/dev/null || skip "setpriv is not installed"
    install -m 755 "$program" "$work/program"
    program=$work/program
    chown -R 65534:65534 "$work/home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# Polls until the bus has a name's owner, for up to 30 s.
wait_for_name() { # bus name
    for _ in $(seq 300); do
        dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q "boolean true" &&
            return 0
        sleep 0.1
    done
    echo "$2 did not come up on the test's system bus" >&2
    return 1
}

nice_limit=0:0
bus="unix:path=$work/no-system-bus"
case $setup in
none) ;;
limit)
    nice_limit=0:35
    prlimit --nice="$nice_limit" true 2>/dev/null ||
        skip "raising RLIMIT_NICE's hard limit needs CAP_SYS_RESOURCE"
    ;;
rtkit)
    $root || skip "starting rtkit-daemon needs root"
    rtkit=/usr/libexec/rtkit-daemon
    polkitd=/usr/lib/polkit-1/polkitd
    [ -x "$rtkit" ] || skip "rtkit-daemon is not installed (Debian package rtkit)"
    [ -x "$polkitd" ] || skip "polkitd is not installed"
    command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
    unshare --mount true 2>/dev/null || skip "no mount namespace here for polkit's rules"

    bus="unix:path=$work/system-bus"
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/bus.conf" --nofork > >(cat >"$work/dbus.log") 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do
        [ -S "$work/system-bus" ] && break
        sleep 0.1
    done

    # polkit grants the test's user RealtimeKit's actions, by a rule that only its own
    # daemon sees.
    mkdir -m 755 "$work/rules"
    cat >"$work/rules/10-skelvor-test.rules" <<RULES
polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0 && subject.user == "$(id -nu 65534)")
        return polkit.Result.YES;
});
RULES
    chmod 644 "$work/rules/10-skelvor-test.rules"
    DBUS_SYSTEM_BUS_ADDRESS=$bus unshare --mount --propagation private \
        sh -c 'mount --bind "$1" /etc/polkit-1/rules.d && exec "$2" --no-debug' \
        sh "$work/rules" "$polkitd" > >(cat >"$work/polkit.log") 2>&1 &
    pids+=($!)
    wait_for_name "$bus" org.freedesktop.PolicyKit1

    # rtkit-daemon sets its own RLIMIT_FSIZE to 0: its log goes through a pipe. A MinNiceLevel
    # above the deepest level shows the clamping; the request limits are raised above what the
    # test asks in a burst. Its canary watchdog, which only demotes real-time threads (never
    # asked for here), is left out: its threads count against the daemon's own RLIMIT_NPROC
    # with whatever else runs as user rtkit.
    DBUS_SYSTEM_BUS_ADDRESS=$bus "$rtkit" --stderr --no-canary --min-nice-level=-12 \
        --actions-per-burst-max=200 --threads-per-user-max=200 \
        > >(cat >"$work/rtkit.log") 2>&1 &
    pids+=($!)
    wait_for_name "$bus" org.freedesktop.RealtimeKit1
    ;;
*)
    echo "unknown set-up: $setup" >&2
    exit 2
    ;;
esac

export HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime XDG_CONFIG_HOME=$work/home/config \
    XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache QT_QPA_PLATFORM=offscreen \
    SKELVOR_MIDI_DEVICE=none SKELVOR_PRIORITY_SETUP=$setup DBUS_SYSTEM_BUS_ADDRESS=$bus
prlimit --nice="$nice_limit" "${as_user[@]}" "$program" "$@"
