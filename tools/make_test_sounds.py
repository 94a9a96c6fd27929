#!/usr/bin/env python3
"""Writes the sound files the engine's sound tests play, all synthesised here:
tune.wav, a short four-note tune (44100 Hz, 16-bit stereo), and tune.mp3, the same tune
encoded by lame when lame is installed.

Usage: make_test_sounds.py OUTPUT_FOLDER
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

RATE = 44100
NOTES = [(523.25, 0.12), (659.25, 0.12), (783.99, 0.12), (1046.5, 0.2)]


def tune_frames():
    frames = bytearray()
    for frequency, seconds in NOTES:
        count = int(RATE * seconds)
        for i in range(count):
            # A short fade at both ends of each note keeps it free of clicks.
            envelope = min(1.0, i / 200.0, (count - i) / 200.0)
            value = int(12000 * envelope * math.sin(2 * math.pi * frequency * i / RATE))
            frames += struct.pack('<hh', value, value)
    return bytes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    wav_path = os.path.join(folder, 'tune.wav')
    with wave.open(wav_path, 'wb') as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(tune_frames())
    if shutil.which('lame'):
        subprocess.run(['lame', '--quiet', '-b', '128', wav_path, os.path.join(folder, 'tune.mp3')], check=True)


if __name__ == '__main__':
    main()
