#!/usr/bin/env python3
"""Writes the kitchen's alert sounds into frontend/public/sounds/ (small mono WAV files).

The chimes are made here, not taken from anywhere: two short sine tones with a soft
attack and decay, loud enough to carry over a kitchen.
Run: python3 scripts/make-sounds.py
"""
import math
import struct
import wave
from pathlib import Path

RATE = 16000
OUT = Path(__file__).resolve().parent.parent / "frontend" / "public" / "sounds"


def tone(freq, seconds, volume=0.8):
    n = int(RATE * seconds)
    for i in range(n):
        t = i / RATE
        envelope = min(1.0, t / 0.01) * math.exp(-4.0 * t / seconds)
        yield volume * envelope * math.sin(2 * math.pi * freq * t)


def write(name, parts):
    samples = [s for part in parts for s in part]
    OUT.mkdir(parents=True, exist_ok=True)
    with wave.open(str(OUT / name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    # New ticket: a rising two-note chime.
    write("new-kot-alert.wav", [tone(880, 0.18), tone(1320, 0.30)])
    # Ready for pickup: one longer bell-like note.
    write("kot-ready-bell.wav", [tone(1568, 0.6, 0.7)])
