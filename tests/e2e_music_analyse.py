#!/usr/bin/python3
"""Finds the tune's notes in a recording and checks their order and the intervals between them.

usage: e2e_music_analyse.py RAW RATE   (RAW: signed 16-bit little-endian mono samples)

Each note is found by its own pitch (Goertzel's filter at 261.6, 277.2 and 293.7 Hz); an onset is
where the note's power rises past a twentieth of the loudest and stays above the other two
notes' for 60 ms. From one Note On to the next the
tune waits 1000, 1000 and 1100 ms; each send on the way may be late by one poll and a sleep's
overshoot, and a late send delays the ones after it, so each interval is checked on its own.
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
WINDOW_MS = 40
HOP_MS = 5
SUSTAIN_MS = 60
REFRACTORY_MS = 300
SKIP_MS = 50


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def goertzel(samples, start, count, coefficient):
    s1 = s2 = 0.0
    for n in range(start, start + count):
        s0 = samples[n] + coefficient * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def onsets(samples, rate):
    window = rate * WINDOW_MS // 1000
    hop = rate * HOP_MS // 1000
    starts = range(0, len(samples) - window, hop)
    tracks = {}
    for note in NOTES:
        coefficient = 2 * math.cos(2 * math.pi * frequency(note) / rate)
        tracks[note] = [goertzel(samples, s, window, coefficient) for s in starts]
    # A click (the stream starting or stopping) sounds at every pitch but only briefly; a note
    # stands out at its own pitch for longer than SUSTAIN_MS.
    sustain = SUSTAIN_MS // HOP_MS
    loudest = max(max(power) for power in tracks.values())
    found = []
    for note, power in tracks.items():
        others = [tracks[n] for n in NOTES if n != note]
        loud = [p > loudest / 20 and all(p > o[k] for o in others) for k, p in enumerate(power)]
        k = 0
        while k < len(loud):
            if loud[k] and all(loud[k : k + sustain]) and k + sustain <= len(loud):
                # A note already sounding when the recording began has no onset in it.
                if k * HOP_MS >= SKIP_MS:
                    found.append((k * HOP_MS, note))
                # The note has to fade before the same pitch can start again.
                k += REFRACTORY_MS // HOP_MS
                while k < len(power) and power[k] > loudest / 200:
                    k += 1
            k += 1
    return sorted(found)


def main():
    raw, rate = sys.argv[1], int(sys.argv[2])
    samples = array.array("h")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    print(f"recorded {len(samples) / rate:.2f} s")
    found = onsets(samples, rate)
    print("onsets (ms, note):", found)
    failed = []
    if len(found) < 5:
        failed.append(f"expected at least 5 notes, heard {len(found)}")
    for (t0, n0), (t1, n1) in zip(found, found[1:]):
        pair = (n0, n1)
        if pair not in INTERVALS_MS:
            failed.append(f"note {n1} after note {n0} at {t1} ms: out of order")
            continue
        wanted = INTERVALS_MS[pair]
        most = wanted + SENDS[pair] * LATE_PER_SEND_MS + MEASURE_MS
        verdict = "ok" if wanted - MEASURE_MS <= t1 - t0 <= most else "FAIL"
        print(f"{verdict:4} {n0} -> {n1}: {t1 - t0} ms (table {wanted}, allowed up to {most})")
        if verdict != "ok":
            failed.append(f"{n0} -> {n1} took {t1 - t0} ms")
    missing = set(NOTES) - {note for _, note in found}
    if missing:
        failed.append(f"never heard note(s) {sorted(missing)}")
    for line in failed:
        print("FAIL", line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
