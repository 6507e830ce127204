#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Finds the tune's notes in a recording and checks their order and the intervals between them.

usage: music_recording.py RAW RATE   (RAW: signed 16-bit little-endian mono samples)

The recording starts before the program, so the first note heard must be the phrase's first, note
60, and two whole cycles (six notes) must follow in order, and the time from it to each later note shows whether it sounded on time: a first note that
came late (the synthesizer not ready yet) brings every later one too close to it.

Every note of the phrase starts out of a rest: an onset is where the sound rises out of 100 ms of
quiet. Its pitch is the loudest of notes 60, 61 and 62 (261.6, 277.2 and 293.7 Hz and their first
harmonics, by Goertzel's filter) just after it. From one Note On to the next the
tune waits 1000, 1000 and 1100 ms; each send on the way may be late by one poll and a sleep's
overshoot, and a late send delays the ones after it, so each interval's longest is checked on its
own; no note may come sooner after the first than the table says.
"""
import array
import math
import sys

NOTES = (60, 61, 62)
INTERVALS_MS = {(60, 61): 1000, (61, 62): 1000, (62, 60): 1100}
# Sends on the way from one Note On to the next (the releases in between, and row 6 before row 0).
SENDS = {(60, 61): 2, (61, 62): 2, (62, 60): 3}
LATE_PER_SEND_MS = 60  # the 10 ms poll and a sleep's overshoot, generous for a loaded machine
MEASURE_MS = 25  # how far apart the onsets of two different notes can be measured
PITCH_FROM_MS = 5  # the pitch is read just after the attack, for
PITCH_MS = 90  # as long as the shortest note lasts
HOP_MS = 5
HARMONICS = 3
REFRACTORY_MS = 300
SKIP_MS = 50
QUIET_MS = 100
ATTACK_MS = 30
SAME_LENGTH_MS = 100  # how much longer one note may sound than the same note elsewhere


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def goertzel(samples, start, count, coefficient):
    s1 = s2 = 0.0
    for n in range(start, start + count):
        s0 = samples[n] + coefficient * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def pitch_power(samples, start, count, note, rate):
    """The power of a note's first harmonics: a semitone apart, the higher ones lie further apart
    than the fundamentals and tell two notes apart in a short stretch."""
    total = 0.0
    for harmonic in range(1, HARMONICS + 1):
        coefficient = 2 * math.cos(2 * math.pi * harmonic * frequency(note) / rate)
        total += goertzel(samples, start, count, coefficient)
    return total


def onsets(samples, rate):
    hop = rate * HOP_MS // 1000
    envelope = [max(abs(x) for x in samples[s : s + hop]) for s in range(0, len(samples) - hop, hop)]
    loudest = max(envelope)
    quiet = QUIET_MS // HOP_MS
    attack = ATTACK_MS // HOP_MS
    pitch_from = rate * PITCH_FROM_MS // 1000
    pitch_count = rate * PITCH_MS // 1000
    found = []
    k = quiet
    while k < len(envelope):
        # Every note of the phrase starts out of a rest, so an onset is a rise out of quiet.
        rising = envelope[k] >= loudest / 50 and max(envelope[k - quiet : k]) < loudest / 50
        if rising and max(envelope[k : k + attack]) > loudest / 10:
            start = k * hop + pitch_from
            if k * HOP_MS >= SKIP_MS and start + pitch_count <= len(samples):
                power = {n: pitch_power(samples, start, pitch_count, n, rate) for n in NOTES}
                # It sounds until its envelope falls back into quiet.
                end = k
                while end < len(envelope) and envelope[end] >= loudest / 50:
                    end += 1
                found.append((k * HOP_MS, max(power, key=power.get), (end - k) * HOP_MS))
                print(f"onset at {k * HOP_MS} ms, power by note:", {n: f"{p:.3g}" for n, p in power.items()})
            k += REFRACTORY_MS // HOP_MS
        k += 1
    return found


def main():
    raw, rate = sys.argv[1], int(sys.argv[2])
    samples = array.array("h")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    print(f"recorded {len(samples) / rate:.2f} s")
    if len(samples) < rate:
        print("FAIL the recording is shorter than a second")
        return 1
    found = onsets(samples, rate)
    print("onsets (ms, note, ms it sounds):", found)
    failed = []
    # Two whole cycles of the phrase, each of its notes.
    if len(found) < 2 * len(NOTES):
        failed.append(f"expected at least {2 * len(NOTES)} notes (two cycles), heard {len(found)}")
    if found and found[0][1] != NOTES[0]:
        failed.append(f"the first note heard is {found[0][1]}, not the phrase's first, {NOTES[0]}")
    # A note never sounds early: from the first note on, each comes at least as long after it as
    # the table says. A note that sounds late shortens only the interval after it (the sends go by
    # the clock, not by the sound), so the lower bound is taken from the first note, the upper
    # from the note before.
    since_first = 0
    for (t0, n0, _), (t1, n1, _) in zip(found, found[1:]):
        pair = (n0, n1)
        if pair not in INTERVALS_MS:
            failed.append(f"note {n1} after note {n0} at {t1} ms: out of order")
            continue
        wanted = INTERVALS_MS[pair]
        since_first += wanted
        most = wanted + SENDS[pair] * LATE_PER_SEND_MS + MEASURE_MS
        early = t1 - found[0][0] < since_first - MEASURE_MS
        verdict = "ok" if not early and t1 - t0 <= most else "FAIL"
        print(f"{verdict:4} {n0} -> {n1}: {t1 - t0} ms (table {wanted}, allowed up to {most}), "
              f"{t1 - found[0][0]} ms after the first (table at least {since_first})")
        if early:
            failed.append(f"note {n1} at {t1} ms came early: {t1 - found[0][0]} ms after the "
                          f"first, the table gives {since_first}")
        elif verdict != "ok":
            failed.append(f"{n0} -> {n1} took {t1 - t0} ms")
    # Every note sounds as long as the same note does elsewhere in the recording (the first one
    # cut short would show a stream that played it at another time than it was written for); the
    # last one heard may be cut by the program's end.
    for note in NOTES:
        lasts = [ms for _, n, ms in found[:-1] if n == note]
        if lasts and min(lasts) < max(lasts) - SAME_LENGTH_MS:
            failed.append(f"note {note} sounds for {lasts} ms: not all as long")
    missing = set(NOTES) - {note for _, note, _ in found}
    if missing:
        failed.append(f"never heard note(s) {sorted(missing)}")
    for line in failed:
        print("FAIL", line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
