#!/usr/bin/env python3
"""Writes a General MIDI piece for the benchmarks' real recordings.

Usage: make_midi.py OUT.mid SEED SECONDS

A band of bass, piano chords, a string pad, a lead voice and drums plays a
chord progression with swells and breaks, so that the rendered piece has
the level changes, transients and spectrum of ordinary music. The same seed
always writes the same file.
"""
import random
import struct
import sys

TICKS = 480  # per quarter note


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, bytes) pairs, in any order."""
    data = bytearray()
    now = 0
    for tick, msg in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += var_len(tick - now) + msg
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def main():
    out, seed, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    rng = random.Random(seed)
    bpm = rng.choice([84, 96, 104, 112, 120, 128])
    beats = int(seconds * bpm / 60)
    bars = beats // 4
    key = rng.randrange(0, 12)
    minor = rng.random() < 0.5
    scale = [0, 2, 3, 5, 7, 8, 10] if minor else [0, 2, 4, 5, 7, 9, 11]
    progression = rng.choice([[0, 5, 3, 4], [0, 3, 4, 0], [5, 3, 0, 4], [0, 4, 5, 3]])
    lead = rng.choice([73, 56, 65, 25, 40, 81])  # flute, trumpet, alto sax, guitar, violin, saw lead
    pad = rng.choice([48, 49, 89, 52])
    keys = rng.choice([0, 4, 5, 1])
    tempo = 60_000_000 // bpm

    events = {ch: [] for ch in (0, 1, 2, 3, 9)}
    setup = [(0, 33 + rng.randrange(0, 3)), (1, keys), (2, pad), (3, lead)]
    for ch, program in setup:
        events[ch].append((0, bytes([0xC0 | ch, program])))
        events[ch].append((0, bytes([0xB0 | ch, 91, rng.randrange(30, 90)])))  # reverb
        events[ch].append((0, bytes([0xB0 | ch, 10, [64, 40, 88, 70][ch]])))  # pan

    def note(ch, tick, length, pitch, velocity):
        pitch = max(0, min(127, pitch))
        velocity = max(1, min(127, int(velocity)))
        events[ch].append((tick, bytes([0x90 | ch, pitch, velocity])))
        events[ch].append((tick + max(1, length), bytes([0x80 | ch, pitch, 0])))

    bar = 4 * TICKS
    for b in range(bars):
        section = (b // 8) % 4
        swell = 0.55 + 0.45 * ((b % 16) / 15 if section != 3 else 1 - (b % 16) / 15)
        brk = section == 2 and b % 8 >= 6
        degree = progression[b % len(progression)]
        root = 36 + key + scale[degree]
        chord = [scale[(degree + i) % 7] + 12 * ((degree + i) // 7) for i in (0, 2, 4)]
        t0 = b * bar
        # Bass: roots and fifths on the beats, a passing note now and then.
        for beat in range(4):
            pitch = root + (7 if beat == 2 and rng.random() < 0.5 else 0)
            note(0, t0 + beat * TICKS, TICKS - 40, pitch, 80 * swell + rng.randrange(0, 20))
        # Keys: the chord twice a bar.
        if not brk:
            for half in (0, 2):
                for c in chord:
                    note(1, t0 + half * TICKS + rng.randrange(0, 12), 2 * TICKS - 60, 60 + key + c, 55 * swell + rng.randrange(0, 25))
        # Pad: the chord held over the bar, in the louder sections.
        if section in (1, 3):
            for c in chord:
                note(2, t0, bar - 10, 48 + key + c, 50 * swell)
        # Lead: a wandering line on the scale, rests included.
        if section != 0 or b % 2:
            t = 0
            step = rng.randrange(0, 7)
            while t < bar:
                length = rng.choice([TICKS // 2, TICKS, TICKS, 3 * TICKS // 2, 2 * TICKS])
                step = max(0, min(13, step + rng.choice([-2, -1, -1, 0, 1, 1, 2])))
                if rng.random() > 0.15:
                    pitch = 72 + key + scale[step % 7] + 12 * (step // 7)
                    note(3, t0 + t, length - 20, pitch, 70 * swell + rng.randrange(0, 30))
                t += length
        # Drums: kick, snare, hats; a crash at each eighth bar.
        for eighth in range(8):
            t = t0 + eighth * TICKS // 2
            if brk and eighth >= 4:
                note(9, t, 60, 38, 100 + rng.randrange(0, 27))
                continue
            note(9, t, 60, 42 if eighth % 4 != 3 else 46, 50 + rng.randrange(0, 40))
            if eighth in (0, 5) or (eighth == 3 and rng.random() < 0.4):
                note(9, t, 60, 36, 100 + rng.randrange(0, 27))
            if eighth in (2, 6):
                note(9, t, 60, 38, 90 + rng.randrange(0, 37))
        if b % 8 == 0:
            note(9, t0, 120, 49, 110)

    # The last chord rings out.
    end = bars * bar
    for c in chord:
        note(1, end, 3 * TICKS, 60 + key + c, 70)
    note(0, end, 3 * TICKS, root, 80)
    note(9, end, 120, 49, 120)

    conductor = [(0, b"\xff\x51\x03" + tempo.to_bytes(3, "big"))]
    tracks = [track_chunk(conductor)] + [track_chunk(events[ch]) for ch in (0, 1, 2, 3, 9)]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS)
    with open(out, "wb") as f:
        f.write(header + b"".join(tracks))


if __name__ == "__main__":
    main()
