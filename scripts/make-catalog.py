#!/usr/bin/env python3
"""Renders the built-in media catalogue into resources/: the background pictures (PNG) and the
short music tracks (synthesised here), both encoded with the ffmpeg command line, and writes
resources/Catalog.json naming them.

Everything in the catalogue is made by this script; run it again to rebuild the files:

    python3 scripts/make-catalog.py

Needs Python 3 and ffmpeg (both installed by scripts/install-deps.sh).
"""

import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "resources")

LICENSE = "Original work made for Plinkwave Kinora; free to use in your videos"

# ---------------------------------------------------------------------------------------------
# Pictures


def write_png(path, width, height, rows):
    """A truecolour PNG from rows of RGB bytes, encoded by the ffmpeg command line with the Paeth
    filter, which suits smooth gradients best."""
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}",
         "-i", "-", "-frames:v", "1", "-pred", "paeth", "-compression_level", "9",
         "-fflags", "+bitexact", "-flags", "+bitexact", path],
        input=b"".join(rows), check=True)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def render(width, height, shade):
    """Rows of RGB bytes from shade(u, v) -> (r, g, b) in 0..1, u and v in 0..1."""
    rows = []
    for y in range(height):
        v = y / (height - 1)
        row = bytearray(width * 3)
        for x in range(width):
            r, g, b = shade(x / (width - 1), v)
            i = x * 3
            row[i] = max(0, min(255, int(r * 255 + 0.5)))
            row[i + 1] = max(0, min(255, int(g * 255 + 0.5)))
            row[i + 2] = max(0, min(255, int(b * 255 + 0.5)))
        rows.append(bytes(row))
    return rows


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) / 255 for i in (1, 3, 5))


def glow(u, v, cx, cy, radius, aspect=16 / 9):
    d = math.hypot((u - cx) * aspect, v - cy) / radius
    return smoothstep(1 - d)


def amber_dusk(u, v):
    base = mix(hex_colour("#F59E42"), hex_colour("#E0457B"), smoothstep(0.55 * u + 0.45 * v))
    return mix(base, hex_colour("#FFE3A3"), 0.55 * glow(u, v, 0.22, 0.18, 0.9))


def deep_ocean(u, v):
    base = mix(hex_colour("#0B1E3F"), hex_colour("#0F6E78"), smoothstep(0.8 * v + 0.2 * (1 - u)))
    return mix(base, hex_colour("#5FD4C4"), 0.35 * glow(u, v, 0.78, 0.85, 0.8))


def mint_haze(u, v):
    base = mix(hex_colour("#C8F2DC"), hex_colour("#D9CCF5"), smoothstep(0.6 * u + 0.4 * (1 - v)))
    return mix(base, hex_colour("#FFFFFF"), 0.45 * glow(u, v, 0.5, 0.45, 0.75))


def graphite(u, v):
    base = mix(hex_colour("#3A3D44"), hex_colour("#15161A"), smoothstep(math.hypot((u - 0.5) * 1.6, v - 0.4)))
    return mix(base, hex_colour("#5A5F6B"), 0.25 * glow(u, v, 0.5, 0.0, 0.6))


BACKGROUNDS = [
    ("amber-dusk", "Amber Dusk", amber_dusk),
    ("deep-ocean", "Deep Ocean", deep_ocean),
    ("mint-haze", "Mint Haze", mint_haze),
    ("graphite", "Graphite", graphite),
]
# The largest frame an export writes (a 16:9 project at 1920x1080), so that a catalogue
# background is never enlarged in it.
WIDTH, HEIGHT = 1920, 1080

# ---------------------------------------------------------------------------------------------
# Music

RATE = 44100


def note(name):
    """Frequency of a note such as "A4" or "C#5"."""
    steps = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3, "G": -2, "G#": -1,
             "A": 0, "A#": 1, "B": 2}
    return 440.0 * 2 ** ((steps[name[:-1]] + 12 * (int(name[-1]) - 4)) / 12)


def add_tone(buffer, start, length, freq, gain, attack, release, harmonics=(1.0,)):
    first = int(start * RATE)
    count = int(length * RATE)
    for n in range(count):
        i = first + n
        if i >= len(buffer):
            break
        t = n / RATE
        env = min(1.0, t / attack) if attack > 0 else 1.0
        env *= min(1.0, (length - t) / release) if release > 0 else 1.0
        env = max(env, 0.0)
        value = 0.0
        for k, h in enumerate(harmonics, start=1):
            value += h * math.sin(2 * math.pi * freq * k * t)
        buffer[i] += gain * env * value


def add_kick(buffer, start, gain):
    first = int(start * RATE)
    for n in range(int(0.18 * RATE)):
        i = first + n
        if i >= len(buffer):
            break
        t = n / RATE
        freq = 50 + 70 * math.exp(-t * 30)
        buffer[i] += gain * math.exp(-t * 18) * math.sin(2 * math.pi * freq * t)


def morning_light(length):
    buffer = [0.0] * int(length * RATE)
    chords = [["C4", "E4", "G4", "B4"], ["A3", "C4", "E4", "G4"], ["F3", "A3", "C4", "E4"], ["G3", "B3", "D4", "F#4"]]
    bar = length / len(chords)
    for i, chord in enumerate(chords):
        for name in chord:
            add_tone(buffer, i * bar, bar + 0.6, note(name), 0.06, 0.8, 1.2, (1.0, 0.3, 0.1))
        add_tone(buffer, i * bar, bar, note(chord[0][:-1] + "2"), 0.08, 0.4, 0.8, (1.0, 0.2))
    return buffer


def forward_motion(length):
    buffer = [0.0] * int(length * RATE)
    beat = 60 / 120
    roots = ["A3", "F3", "C4", "G3"]
    for step in range(int(length / (beat / 2))):
        t = step * beat / 2
        root = note(roots[int(t / (beat * 4)) % len(roots)])
        interval = [1, 1.5, 2, 1.5][step % 4]
        add_tone(buffer, t, beat / 2, root * interval, 0.09, 0.005, 0.2, (1.0, 0.5, 0.25, 0.12))
        if step % 2 == 0:
            add_kick(buffer, t, 0.35 if step % 4 == 0 else 0.2)
    return buffer


def quiet_focus(length):
    buffer = [0.0] * int(length * RATE)
    rng = random.Random(7)
    scale = ["D4", "E4", "F#4", "A4", "B4", "D5", "E5"]
    t = 0.0
    while t < length - 1.5:
        add_tone(buffer, t, 2.2, note(rng.choice(scale)), 0.12, 0.01, 2.0, (1.0, 0.0, 0.2, 0.0, 0.05))
        t += rng.choice([0.5, 0.75, 1.0])
    add_tone(buffer, 0, length, note("D3"), 0.05, 1.5, 2.0, (1.0, 0.15))
    return buffer


TRACKS = [
    # Each category is one the organizer gives a tint of its own.
    ("morning-light", "Morning Light", "Uplifting", "Calm", morning_light),
    ("forward-motion", "Forward Motion", "Epic", "Energetic", forward_motion),
    ("quiet-focus", "Quiet Focus", "Minimal", "Focused", quiet_focus),
]
TRACK_SECONDS = 12.0


def write_track(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.8 / peak
    fade = int(0.5 * RATE)
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "track.wav")
        with wave.open(wav_path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            frames = bytearray()
            for i, s in enumerate(samples):
                edge = min(1.0, i / fade, (len(samples) - 1 - i) / fade)
                frames += struct.pack("<h", int(max(-1.0, min(1.0, s * scale * edge)) * 32767))
            out.writeframes(bytes(frames))
        subprocess.run(
            ["ffmpeg", "-v", "error", "-y", "-i", wav_path, "-c:a", "aac", "-b:a", "32k",
             "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
             "-movflags", "+faststart", path],
            check=True)


# ---------------------------------------------------------------------------------------------


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    catalog = {"music": [], "backgrounds": []}

    for key, title, category, mood, compose in TRACKS:
        filename = f"catalog-{key}.m4a"
        print(f"music {filename}", file=sys.stderr)
        write_track(os.path.join(RESOURCES, filename), compose(TRACK_SECONDS))
        catalog["music"].append({"id": key, "name": title, "filename": filename, "category": category,
                                 "mood": mood, "duration": TRACK_SECONDS, "license": LICENSE})

    for key, title, shade in BACKGROUNDS:
        filename = f"catalog-{key}.png"
        print(f"picture {filename}", file=sys.stderr)
        write_png(os.path.join(RESOURCES, filename), WIDTH, HEIGHT, render(WIDTH, HEIGHT, shade))
        catalog["backgrounds"].append({"id": key, "name": title, "filename": filename,
                                       "width": WIDTH, "height": HEIGHT})

    with open(os.path.join(RESOURCES, "Catalog.json"), "w", encoding="utf-8") as out:
        json.dump(catalog, out, indent=2)
        out.write("\n")


if __name__ == "__main__":
    main()
