#!/usr/bin/env python3
"""Synthesises the client's two notification sounds (our own work, no samples taken from
anywhere): knock.wav, two soft knocks on a door, and screen.wav, a rising two-note chime.
Both are 16-bit mono PCM at 22050 Hz. Run it to remake client/sounds/*.wav."""
import math
import os
import struct
import sys
import wave

RATE = 22050


def knock(t):
    # A low thud: a decaying 140 Hz tone with a short burst of a higher partial.
    return math.exp(-t * 38) * (0.8 * math.sin(2 * math.pi * 140 * t) + 0.3 * math.sin(2 * math.pi * 410 * t))


def chime(freq):
    def tone(t):
        return math.exp(-t * 6) * (0.7 * math.sin(2 * math.pi * freq * t) + 0.2 * math.sin(4 * math.pi * freq * t))
    return tone


def render(parts, length):
    """parts: (start in seconds, function of the time since the start)."""
    samples = [0.0] * int(RATE * length)
    for start, fn in parts:
        first = int(start * RATE)
        for i in range(first, len(samples)):
            samples[i] += fn((i - first) / RATE)
    peak = max(abs(s) for s in samples) or 1.0
    return [int(s / peak * 0.7 * 32767) for s in samples]


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "client", "sounds")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "knock.wav"), render([(0.0, knock), (0.18, knock)], 0.5))
    write(os.path.join(folder, "screen.wav"), render([(0.0, chime(660)), (0.16, chime(880))], 0.7))


if __name__ == "__main__":
    main()
