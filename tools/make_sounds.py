#!/usr/bin/env python3
"""Makes every sound and music file of the game in data/.

Everything is synthesised with numpy, written as 16-bit WAV or plain AIFF, and the .mp3 files are
encoded from WAV with the `lame` command. The music shares one key (D minor) and one tempo
(80 beats a minute, 3-second bars) so that the chord layer and the chord loops blend with the
themes. Loops are rendered on a circular time line: a note's tail that runs past the end wraps to
the start, and reverb and delay are circular too, so a loop's last sample leads straight into its
first. The mp3 loops rely on the encoder's gapless header (delay and padding) being honoured by the
decoder; the check at the end decodes them again and measures the seam.

Usage: /usr/bin/python3 tools/make_sounds.py [FILE NAME...]   (no names: every file). Needs lame.
"""

import os
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SR = 44100
BEAT = 60.0 / 80.0
BAR = 4 * BEAT
CYCLE_BARS = 8  # the chord progression

# The progression, one chord a bar: (bass, pad voicing, arpeggio tones, name), MIDI notes.
PROGRESSION = [
    (38, [50, 57, 62, 65, 69, 76], [62, 65, 69, 76], "Dm(add9)"),
    (34, [46, 53, 57, 62, 65, 69], [65, 69, 70, 74], "Bbmaj7"),
    (41, [53, 57, 60, 64, 69, 72], [64, 65, 69, 72], "Fmaj7"),
    (36, [48, 55, 62, 64, 67, 74], [62, 64, 67, 72], "C(add9)"),
    (38, [50, 57, 60, 65, 69, 72], [62, 65, 69, 72], "Dm7"),
    (43, [43, 50, 57, 58, 62, 65], [62, 65, 67, 70], "Gm9"),
    (34, [46, 53, 57, 60, 62, 69], [62, 65, 69, 72], "Bbmaj9"),
    (33, [45, 52, 55, 57, 62, 64], [62, 64, 67, 69], "A7sus4"),
]
# D E G A C: fits every chord of the progression, so lines built from it blend at any offset.
PENTATONIC = [50, 52, 55, 57, 60]

rng = np.random.default_rng(20240611)


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


# ---------------------------------------------------------------- envelopes and primitives


def smooth_ramp(n):
    """0 to 1 over n samples along half a cosine (no corner at either end)."""
    if n <= 0:
        return np.ones(0)
    return 0.5 - 0.5 * np.cos(np.pi * np.arange(n) / n)


def adsr(total, attack, release, sr=SR):
    """Attack and release in seconds; the note holds between them. Length: total seconds."""
    n = int(total * sr)
    env = np.ones(n)
    a = min(int(attack * sr), n)
    r = min(int(release * sr), n - a)
    env[:a] *= smooth_ramp(a)
    if r > 0:
        env[n - r:] *= smooth_ramp(r)[::-1]
    return env


def fade_edges(x, start=0.003, end=0.02, sr=SR):
    """Short raised-cosine fades so a one-shot sound starts and ends at zero."""
    x = x.copy()
    a, b = int(start * sr), int(end * sr)
    x[:a] *= smooth_ramp(a)
    x[len(x) - b:] *= smooth_ramp(b)[::-1]
    return x


def additive(freq, t, harmonics, tilt, phases=None, sr=SR):
    """A band-limited tone: harmonic k has amplitude 1/k**tilt; harmonics above 0.45*sr drop."""
    out = np.zeros_like(t)
    for k in range(1, harmonics + 1):
        if k * freq >= 0.45 * sr:
            break
        ph = 0.0 if phases is None else phases[k - 1]
        out += np.sin(2 * np.pi * k * freq * t + ph) / k ** tilt
    return out


def pad_note(midi, dur, attack=0.9, release=1.6, bright=1.0, sr=SR):
    """A soft detuned pad: three slightly detuned band-limited saws with a slow shimmer."""
    total = dur + release
    t = np.arange(int(total * sr)) / sr
    f = hz(midi)
    out = np.zeros_like(t)
    for cents in (-6.0, 0.0, 6.5):
        ff = f * 2 ** (cents / 1200)
        phases = rng.uniform(0, 2 * np.pi, 16)
        out += additive(ff, t, 16 if bright > 0.6 else 8, 1.35 + 0.6 * (1.0 - bright), phases, sr)
    shimmer = 1.0 + 0.12 * np.sin(2 * np.pi * rng.uniform(0.15, 0.3) * t + rng.uniform(0, 6.3))
    env = adsr(total, attack, release, sr)
    return out * env * shimmer / 3.0


def bell(midi, dur=2.0, ratio=3.5, index=1.8, decay=0.9, sr=SR):
    """An FM bell: the modulation fades faster than the tone, so it softens as it rings."""
    t = np.arange(int(dur * sr)) / sr
    f = hz(midi)
    mod = index * np.exp(-t / (decay * 0.35)) * np.sin(2 * np.pi * f * ratio * t)
    tone = np.sin(2 * np.pi * f * t + mod)
    env = np.exp(-t / decay) * smooth_ramp_to(len(t), int(0.004 * sr))
    return fade_edges(tone * env, 0.0, 0.05, sr)


def smooth_ramp_to(n, a):
    env = np.ones(n)
    env[:a] = smooth_ramp(a)
    return env


def pluck(midi, dur=1.0, decay=0.35, bright=0.5, sr=SR):
    t = np.arange(int(dur * sr)) / sr
    f = hz(midi)
    tone = np.sin(2 * np.pi * f * t) + bright * 0.5 * np.sin(4 * np.pi * f * t) * np.exp(-t / (decay * 0.4))
    tone += bright * 0.25 * np.sin(6 * np.pi * f * t) * np.exp(-t / (decay * 0.25))
    env = np.exp(-t / decay) * smooth_ramp_to(len(t), int(0.003 * sr))
    return fade_edges(tone * env, 0.0, 0.03, sr)


def lead_note(midi, dur, sr=SR):
    """A soft singing tone with a vibrato that comes in after the attack."""
    release = 0.5
    total = dur + release
    t = np.arange(int(total * sr)) / sr
    f = hz(midi)
    depth = 0.004 * np.clip((t - 0.35) / 0.5, 0, 1)
    phase = 2 * np.pi * np.cumsum(f * (1 + depth * np.sin(2 * np.pi * 5.0 * t))) / sr
    tone = np.sin(phase) + 0.18 * np.sin(2 * phase) + 0.08 * np.sin(3 * phase)
    return tone * adsr(total, 0.18, release, sr)


def bass_note(midi, dur, sr=SR):
    release = 0.9
    total = dur + release
    t = np.arange(int(total * sr)) / sr
    f = hz(midi)
    tone = np.sin(2 * np.pi * f * t) + 0.25 * np.sin(4 * np.pi * f * t)
    return tone * adsr(total, 0.35, release, sr)


def noise(n):
    return rng.standard_normal(n)


def spectral_filter(x, sr, lo=None, hi=None, slope=1.0):
    """Zero-phase, circular band filter through the FFT (soft edges, no ringing)."""
    spec = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / sr)
    gain = np.ones_like(f)
    if hi is not None:
        gain /= 1.0 + (f / hi) ** (4 * slope)
    if lo is not None:
        gain /= 1.0 + (lo / np.maximum(f, 1e-3)) ** (4 * slope)
    return np.fft.irfft(spec * gain, len(x))


# ---------------------------------------------------------------- circular mixing


class Loop:
    """A stereo buffer of fixed length on which everything wraps around."""

    def __init__(self, seconds, sr=SR, channels=2):
        self.sr = sr
        self.n = int(round(seconds * sr))
        self.buf = np.zeros((channels, self.n))

    def add(self, start_seconds, sig, gain=1.0, pan=0.0):
        start = int(round(start_seconds * self.sr)) % self.n
        if self.buf.shape[0] == 1:
            gains = [gain]
        else:
            angle = (pan + 1) * np.pi / 4
            gains = [gain * np.cos(angle) * 1.414, gain * np.sin(angle) * 1.414]
        pos = 0
        while pos < len(sig):
            at = (start + pos) % self.n
            take = min(len(sig) - pos, self.n - at)
            for c, g in enumerate(gains):
                self.buf[c, at:at + take] += g * sig[pos:pos + take]
            pos += take

    def reverb(self, seconds=2.6, wet=0.3, predelay=0.02):
        """Circular convolution with decaying noise, different per channel for width."""
        out = np.empty_like(self.buf)
        for c in range(self.buf.shape[0]):
            n_ir = int(seconds * self.sr)
            t = np.arange(n_ir) / self.sr
            ir = noise(n_ir) * np.exp(-t * 6.9 / seconds)
            ir = spectral_filter(ir, self.sr, lo=120, hi=5000)
            ir[: int(predelay * self.sr)] = 0
            ir /= np.sqrt(np.sum(ir ** 2))
            h = np.zeros(self.n)
            h[: min(n_ir, self.n)] = ir[: self.n]
            wet_sig = np.fft.irfft(np.fft.rfft(self.buf[c]) * np.fft.rfft(h), self.n)
            out[c] = (1 - wet) * self.buf[c] + wet * wet_sig
        self.buf = out

    def echo(self, delay, feedback=0.35, repeats=4, mix=0.35):
        """Circular ping-pong delay."""
        dry = self.buf.copy()
        wet = np.zeros_like(dry)
        d = int(round(delay * self.sr))
        tap = dry
        for i in range(1, repeats + 1):
            tap = np.roll(tap, d, axis=1)
            if tap.shape[0] == 2:
                tap = tap[::-1]
            wet += feedback ** (i - 1) * tap
        self.buf = dry + mix * wet


def mix_into(loop, other, gain=1.0):
    loop.buf += gain * other.buf


# ---------------------------------------------------------------- output


def normalise(x, rms=None, peak=None):
    x = np.asarray(x, dtype=float)
    x = x - np.mean(x, axis=-1, keepdims=True)
    if rms is not None:
        x = x * (rms / np.sqrt(np.mean(x ** 2)))
    if peak is not None:
        p = np.max(np.abs(x))
        if rms is None or p > peak:
            x = x * (peak / p)
    return x


def to_int16(x):
    x = np.atleast_2d(x)
    return np.clip(np.round(x * 32767), -32768, 32767).astype(np.int16)


def write_wav(path, x, sr=SR):
    data = to_int16(x)
    with wave.open(path, "wb") as w:
        w.setnchannels(data.shape[0])
        w.setsampwidth(2)
        w.setframerate(sr)
        w.writeframes(data.T.astype("<i2").tobytes())


def ieee_extended(value):
    """The 80-bit extended float of an AIFF sample rate."""
    value = float(value)
    exponent = int(np.floor(np.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def write_aiff(path, x, sr=SR):
    """Plain AIFF (not AIFF-C): FORM/AIFF with COMM and SSND, big-endian 16-bit."""
    data = to_int16(x)
    frames = data.shape[1]
    comm = struct.pack(">hIh", data.shape[0], frames, 16) + ieee_extended(sr)
    ssnd = struct.pack(">II", 0, 0) + data.T.astype(">i2").tobytes()
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    if len(ssnd) % 2:
        body += b"\0"
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)


def write_mp3(path, x, sr=SR, bitrate=96):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wav(wav, x, sr)
        mode = ["-m", "m"] if np.atleast_2d(x).shape[0] == 1 else ["-m", "j"]
        subprocess.run(["lame", "--quiet", "-q", "2", "-b", str(bitrate), *mode, wav, path],
                       check=True)


def write(name, x, sr=SR, bitrate=96):
    if ONLY and name not in ONLY:
        return
    path = os.path.join(DATA, name)
    if name.endswith(".wav"):
        write_wav(path, x, sr)
    elif name.endswith(".aif") or name.endswith(".aiff"):
        write_aiff(path, x, sr)
    elif name.endswith(".mp3"):
        write_mp3(path, x, sr, bitrate)
    else:
        raise ValueError(name)
    MADE.append((name, np.atleast_2d(x), sr))


MADE = []
# File names given on the command line: make only those (the others are still synthesised).
ONLY = set(sys.argv[1:])


# ---------------------------------------------------------------- music


def chord_bars(cycles):
    for bar in range(cycles * CYCLE_BARS):
        yield bar, PROGRESSION[bar % CYCLE_BARS]


def space_theme_long():
    cycles = 3
    loop = Loop(cycles * CYCLE_BARS * BAR)
    # Pads: legato, each chord's release overlapping the next chord's attack.
    for bar, (bass, voicing, arp, _) in chord_bars(cycles):
        start = bar * BAR
        for i, note in enumerate(voicing):
            pan = -0.6 + 1.2 * i / (len(voicing) - 1)
            loop.add(start, pad_note(note, BAR + 0.1, attack=1.1, release=1.8,
                                     bright=0.55 if bar < 8 else 0.75), 0.16, pan)
        if bar >= 4:
            loop.add(start, bass_note(bass, BAR - 0.2), 0.30)
    # Bells: quarter notes in the first cycle, eighths with a gentle lilt after it.
    for bar, (_, _, arp, _) in chord_bars(cycles):
        start = bar * BAR
        pattern = [0, 1, 2, 3, 2, 1, 2, 3] if bar >= 8 else [0, 2, 1, 3]
        step = BEAT / 2 if bar >= 8 else BEAT
        for i, idx in enumerate(pattern):
            velocity = 0.9 if i % 2 == 0 else 0.6
            note = arp[idx] + (12 if bar >= 16 and i % 4 == 3 else 0)
            loop.add(start + i * step, bell(note, 1.8, decay=0.7), 0.10 * velocity,
                     0.5 * np.sin(bar + i))
    # Melody in the second and third cycles; the third rises on its last bars.
    melody = [(69, 0, 1.5), (72, 1.5, 0.5), (74, 2, 2), (72, 4, 1), (69, 5, 1), (65, 6, 2),
              (64, 8, 1.5), (65, 9.5, 0.5), (69, 10, 2), (67, 12, 3), (64, 15, 1),
              (69, 16, 1.5), (72, 17.5, 0.5), (77, 18, 2), (74, 20, 1), (72, 21, 1),
              (70, 22, 2), (69, 24, 2), (72, 26, 2), (74, 28, 2), (76, 30, 1), (74, 31, 1)]
    for cycle in (1, 2):
        for note, beat, length in melody:
            if cycle == 2 and beat >= 24:
                note += {69: 3, 72: 2, 74: 0, 76: 0}.get(note, 0)
            loop.add(cycle * CYCLE_BARS * BAR + beat * BEAT, lead_note(note, length * BEAT),
                     0.13 if cycle == 1 else 0.11, 0.15 if cycle == 1 else -0.15)
    # Distant sparkles from the pentatonic scale, high up.
    for _ in range(60):
        note = PENTATONIC[rng.integers(len(PENTATONIC))] + 36
        loop.add(rng.uniform(0, loop.n / SR), bell(note, 1.5, ratio=2.0, index=0.8, decay=0.5),
                 0.025, rng.uniform(-0.9, 0.9))
    loop.echo(BEAT * 0.75, feedback=0.45, repeats=5, mix=0.3)
    loop.reverb(3.0, wet=0.35)
    return normalise(loop.buf, rms=0.11, peak=0.6)


def space_theme_2():
    """Two cycles over a D and A drone; every line uses the pentatonic scale, so the chord layer
    blends with it whatever bar it has reached when this theme starts."""
    bars = 16
    loop = Loop(bars * BAR)
    colours = [[50, 57, 64, 69, 74], [50, 55, 60, 64, 69], [50, 57, 60, 67, 76],
               [50, 52, 57, 62, 67]]
    for two in range(bars // 2):
        start = two * 2 * BAR
        voicing = colours[two % len(colours)]
        for i, note in enumerate(voicing):
            loop.add(start, pad_note(note, 2 * BAR + 0.2, attack=1.8, release=2.5, bright=0.5),
                     0.15, -0.7 + 1.4 * i / (len(voicing) - 1))
    for bar in range(bars):
        loop.add(bar * BAR, bass_note(38, BAR * 0.9), 0.22)
        loop.add(bar * BAR + 2 * BEAT, bass_note(45, BAR * 0.4), 0.10)
    # A slow bell line wandering over the scale, two octaves up.
    degree = 2
    for beat in range(bars * 4):
        if rng.uniform() < (0.55 if beat % 2 == 0 else 0.25):
            degree = int(np.clip(degree + rng.integers(-2, 3), 0, 9))
            note = PENTATONIC[degree % 5] + 12 * (2 + degree // 5)
            loop.add(beat * BEAT, bell(note, 2.2, ratio=3.0, index=1.2, decay=0.9), 0.11,
                     rng.uniform(-0.6, 0.6))
    for _ in range(40):
        note = PENTATONIC[rng.integers(5)] + 36
        loop.add(rng.uniform(0, loop.n / SR), bell(note, 1.5, ratio=2.0, index=0.8, decay=0.5),
                 0.025, rng.uniform(-0.9, 0.9))
    loop.echo(BEAT * 1.5, feedback=0.4, repeats=4, mix=0.3)
    loop.reverb(3.2, wet=0.4)
    return normalise(loop.buf, rms=0.10, peak=0.6)


def chord_pulse(voicing, dur, sr, decay=0.5, bright=0.6):
    """One pulse of the chord layer: all notes of the voicing, a quick swell and a soft decay."""
    t = np.arange(int(dur * sr)) / sr
    out = np.zeros_like(t)
    for note in voicing:
        f = hz(note + 12)
        out += additive(f, t, 10, 1.6 - 0.6 * bright, rng.uniform(0, 6.3, 10), sr)
    env = np.exp(-t / decay) * smooth_ramp_to(len(t), int(0.02 * sr))
    return fade_edges(out * env / len(voicing), 0.0, 0.05, sr)


def the_chords(sr=22050):
    """The chord layer: the progression once (8 bars), pulsing in eighths over a quiet bed, in
    step with the themes (24 s divides the long theme's 72 s)."""
    loop = Loop(CYCLE_BARS * BAR, sr, channels=1)
    accents = [1.0, 0.45, 0.7, 0.45, 0.9, 0.45, 0.7, 0.55]
    for bar, (bass, voicing, _, _) in chord_bars(1):
        start = bar * BAR
        upper = voicing[1:]
        for i, accent in enumerate(accents):
            loop.add(start + i * BEAT / 2, chord_pulse(upper, 1.2, sr, decay=0.35), 0.5 * accent)
        for note in voicing:
            loop.add(start, pad_note(note + 12, BAR, attack=0.6, release=1.0, bright=0.4, sr=sr),
                     0.10)
        loop.add(start, bass_note(bass + 12, BAR - 0.3, sr), 0.25)
    loop.reverb(1.8, wet=0.25)
    return normalise(loop.buf, rms=0.12, peak=0.55)


def chord_loop(chord, pulses_per_bar, sr=22050):
    """A one-bar looping chord: slow (half notes) or fast (eighths)."""
    bass, voicing, _, _ = PROGRESSION[chord]
    loop = Loop(BAR, sr, channels=1)
    step = BAR / pulses_per_bar
    for i in range(pulses_per_bar):
        accent = 1.0 if i == 0 else 0.7
        loop.add(i * step, chord_pulse(voicing[1:], min(2.0, step * 3), sr,
                                       decay=step * 0.6, bright=0.7), 0.5 * accent)
    loop.add(0, pad_note(bass + 12, BAR, attack=0.4, release=0.8, bright=0.3, sr=sr), 0.15)
    loop.reverb(1.2, wet=0.25)
    return normalise(loop.buf, rms=0.12, peak=0.55)


def chord_swell(chord, rising, seconds=2.6, sr=22050):
    """A one-shot chord that blooms and dies away, with an arpeggio up (or down) through it."""
    bass, voicing, arp, _ = PROGRESSION[chord]
    n = int(seconds * sr)
    out = np.zeros(n)
    for note in voicing:
        sig = pad_note(note, seconds - 1.4, attack=0.25, release=1.3, bright=0.7, sr=sr)
        out[: len(sig)] += 0.2 * sig[:n]
    tones = arp + [arp[0] + 12] if rising else [arp[-1] + 12] + arp[::-1]
    for i, note in enumerate(tones):
        sig = bell(note + 12, 1.4, decay=0.5, sr=sr)
        at = int(i * 0.09 * sr)
        take = min(len(sig), n - at)
        out[at:at + take] += 0.25 * sig[:take]
    return normalise(fade_edges(out, 0.004, 0.3, sr), peak=0.5)


# ---------------------------------------------------------------- effects


def sweep(f0, f1, seconds, sr=SR, curve="exp"):
    t = np.arange(int(seconds * sr)) / sr
    if curve == "exp":
        f = f0 * (f1 / f0) ** (t / seconds)
    else:
        f = f0 + (f1 - f0) * t / seconds
    return np.sin(2 * np.pi * np.cumsum(f) / sr), t


def one_shot(length, parts, sr=SR):
    """Sums (start seconds, signal, gain) into a buffer of the given length."""
    out = np.zeros(int(length * sr))
    for start, sig, gain in parts:
        at = int(start * sr)
        take = min(len(sig), len(out) - at)
        out[at:at + take] += gain * sig[:take]
    return fade_edges(out, 0.002, 0.04, sr)


def small_room(x, sr=SR, seconds=0.8, wet=0.25):
    n_ir = int(seconds * sr)
    t = np.arange(n_ir) / sr
    ir = noise(n_ir) * np.exp(-t * 6.9 / seconds)
    ir = spectral_filter(ir, sr, lo=200, hi=6000)
    ir /= np.sqrt(np.sum(ir ** 2))
    padded = np.concatenate([x, np.zeros(n_ir)])
    wet_sig = np.fft.irfft(np.fft.rfft(padded) * np.fft.rfft(ir, len(padded)), len(padded))
    out = (1 - wet) * padded + wet * wet_sig
    return fade_edges(out, 0.0, 0.1, sr)


def trim_tail(x, sr=SR, floor=0.002, fade=0.08):
    """Cuts a one-shot where it has died away below the floor (relative to its peak)."""
    loud = np.nonzero(np.abs(x) > floor * np.abs(x).max())[0]
    end = min(len(x), loud[-1] + int(fade * sr)) if len(loud) else len(x)
    return fade_edges(x[:end], 0.0, fade, sr)


def effect(x, peak=0.5):
    return trim_tail(normalise(small_room(x, seconds=0.6), peak=peak))


def star_hits():
    hits = {}
    # Removing a star: a soft pop falling into a low bell.
    pop, t = sweep(1400, 300, 0.09)
    pop *= np.exp(-t / 0.03)
    hits["StarHit4.aif"] = effect(one_shot(0.9, [(0, pop, 0.6), (0.03, bell(81, 0.8, decay=0.25), 0.5),
                                                  (0.11, bell(74, 0.8, decay=0.3), 0.45)]))
    # Firing a shot: a rising zap with a bright tip.
    zap, t = sweep(500, 2200, 0.16)
    zap *= np.exp(-t / 0.08) * smooth_ramp_to(len(t), 40)
    hits["StarHit3.aif"] = effect(one_shot(0.6, [(0, zap, 0.7), (0.09, pluck(86, 0.5, 0.12, 0.8), 0.4)]))
    # The shot bursting into a new star: a fast sparkling cluster.
    parts = [(i * 0.028, bell(n, 0.6, ratio=2.0, index=1.0, decay=0.18), 0.35)
             for i, n in enumerate([81, 86, 88, 93, 91])]
    hits["StarHit1Fast.aif"] = effect(one_shot(0.55, parts))
    # Clicking a star of the level select: one clear bell with a fifth above.
    hits["StarHit5.aif"] = effect(one_shot(1.1, [(0, bell(86, 1.1, decay=0.45), 0.6),
                                                  (0.0, bell(93, 0.9, ratio=2.0, decay=0.3), 0.2)]))
    # The full-screen button: bright and sharp; its dull twin.
    hits["StarHit2Sharp.aif"] = effect(one_shot(0.6, [(0, pluck(81, 0.6, 0.16, 1.0), 0.7),
                                                       (0, bell(93, 0.4, decay=0.1), 0.2)]))
    dull = spectral_filter(one_shot(0.6, [(0, pluck(69, 0.6, 0.2, 0.6), 0.8)]), SR, hi=900)
    hits["StarHit2Dull.aif"] = effect(dull)
    return hits


def star_finish(seconds):
    """A planet filled: a quick rising arpeggio over a swelling D major-ninth shimmer."""
    parts = [(i * 0.07, bell(n, 1.6, decay=0.6), 0.3) for i, n in enumerate([74, 77, 81, 86, 88, 93])]
    swell = sum(pad_note(n, seconds - 1.2, attack=0.3, release=1.1, bright=0.8)
                for n in (62, 69, 74, 76))
    parts.append((0, swell, 0.18))
    shimmer = noise(int(seconds * SR))
    shimmer = spectral_filter(shimmer, SR, lo=5000, hi=9000) * adsr(seconds, 0.2, seconds - 0.3)
    parts.append((0, shimmer, 0.02))
    return effect(one_shot(seconds, parts), peak=0.55)


def drops():
    out = {}
    slide, t = sweep(1200, 500, 0.35)
    slide *= adsr(0.35, 0.02, 0.2)[: len(slide)]
    out["StarDropSlide.mp3"] = effect(one_shot(0.7, [(0, slide, 0.4), (0.3, pluck(62, 0.5, 0.15), 0.6)]))
    out["StarDropFlam.mp3"] = effect(one_shot(0.6, [(0, pluck(69, 0.5, 0.12, 0.7), 0.5),
                                                     (0.035, pluck(74, 0.5, 0.14, 0.7), 0.7)]))
    return out


def menu_sounds():
    out = {}
    out["play.wav"] = effect(one_shot(1.4, [(i * 0.12, bell(n, 1.2, decay=0.5), 0.45)
                                            for i, n in enumerate([62, 69, 74, 81])]))
    out["controls.wav"] = effect(one_shot(0.8, [(0, pluck(81, 0.6, 0.15), 0.6),
                                                (0.1, pluck(76, 0.6, 0.18), 0.6)]))
    out["credits.wav"] = effect(one_shot(1.4, [(i * 0.16, bell(n, 1.1, decay=0.45), 0.45)
                                               for i, n in enumerate([74, 77, 81])]))
    out["quit.wav"] = effect(one_shot(1.4, [(i * 0.16, bell(n, 1.1, decay=0.45), 0.45)
                                            for i, n in enumerate([69, 65, 62])]))
    whoosh = noise(int(0.8 * SR)) * adsr(0.8, 0.35, 0.4)
    whoosh = spectral_filter(whoosh, SR, lo=400, hi=3000)
    lift, t = sweep(300, 1200, 0.8)
    out["fullscreen.wav"] = effect(one_shot(0.9, [(0, whoosh, 0.5),
                                                  (0, lift * adsr(0.8, 0.3, 0.45), 0.15)]))
    n = int(1.6 * SR)
    t = np.arange(n) / SR
    rumble = spectral_filter(noise(n), SR, hi=700) * np.exp(-t / 0.35)
    crack = spectral_filter(noise(n), SR, lo=1500, hi=7000) * np.exp(-t / 0.05)
    thump, _ = sweep(110, 40, 0.5)
    out["explode.wav"] = effect(one_shot(1.6, [(0, rumble, 0.8), (0, crack, 0.25),
                                               (0, thump * np.exp(-t[: len(thump)] / 0.15), 0.7)]),
                                peak=0.55)
    return out


def vibrato():
    seconds = 1.3
    t = np.arange(int(seconds * SR)) / SR
    depth = 0.012 * np.clip(t / 0.4, 0, 1)
    phase = 2 * np.pi * np.cumsum(hz(69) * (1 + depth * np.sin(2 * np.pi * 6.0 * t))) / SR
    tone = (np.sin(phase) + 0.2 * np.sin(2 * phase)) * adsr(seconds, 0.08, 0.6)
    return effect(tone)


def periodic_glide(base, semitones, seconds, cycles_of_lfo, sr=SR):
    """A tone whose pitch moves in a circle; the base is nudged so the phase closes exactly."""
    n = int(round(seconds * sr))
    t = np.arange(n) / sr
    shape = 2 ** (semitones / 12 * 0.5 * (1 - np.cos(2 * np.pi * cycles_of_lfo * t / seconds)))
    cycles = base * np.sum(shape) / sr
    f = base * (round(cycles) / cycles) * shape
    phase = 2 * np.pi * np.cumsum(f) / sr
    return np.sin(phase) + 0.15 * np.sin(2 * phase)


def slide_loop():
    """A looping slide: a soft tone gliding up a fifth and back, with a gentle tremolo."""
    seconds = 2 * BEAT
    tone = periodic_glide(hz(74), 7, seconds, 1)
    t = np.arange(len(tone)) / SR
    tone *= 0.8 + 0.2 * np.cos(2 * np.pi * 4 * t / seconds)
    loop = Loop(seconds, channels=1)
    loop.add(0, tone, 1.0)
    loop.reverb(0.6, wet=0.2)
    return normalise(loop.buf, peak=0.4)


def twinkle_loop():
    """A looping twinkle: scattered high bells over a faint airy shimmer, one bar long."""
    loop = Loop(BAR, channels=1)
    step = BEAT / 4
    for i in range(16):
        note = PENTATONIC[(i * 3) % 5] + 36 + (12 if i % 5 == 4 else 0)
        loop.add(i * step + rng.uniform(0, 0.02), bell(note, 0.9, ratio=2.0, index=1.0, decay=0.3),
                 0.35 if i % 4 == 0 else 0.22)
    air = spectral_filter(noise(loop.n), SR, lo=6000, hi=10000)
    loop.buf[0] += 0.02 * air / np.std(air)
    loop.reverb(1.0, wet=0.3)
    return normalise(loop.buf, peak=0.4)


# ---------------------------------------------------------------- checks


def decoded(path):
    """The file as the game's decoders see it (lame decodes mp3 honouring the gapless header)."""
    if not path.endswith(".mp3"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "out.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, wav], check=True)
        with wave.open(wav, "rb") as w:
            raw = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
            return raw.reshape(-1, w.getnchannels()).T / 32768.0


def seam_report(x):
    """The jump from the last sample to the first, and what counts as an ordinary step in this
    loop (the 99.9th percentile of its sample-to-sample steps)."""
    seam = np.abs(x[:, 0] - x[:, -1]).max()
    ordinary = np.percentile(np.abs(np.diff(x, axis=1)), 99.9)
    return seam, ordinary


LOOPS = ["SpaceThemeLong.mp3", "SpaceTheme2.mp3", "theChords.wav", "chord1_slow.aiff",
         "chord1_fast.aiff", "chord2_slow.aiff", "chord2_fast.aiff", "twinkle.mp3", "slide.mp3"]


def main():
    os.makedirs(DATA, exist_ok=True)
    write("SpaceThemeLong.mp3", space_theme_long(), bitrate=112)
    write("SpaceTheme2.mp3", space_theme_2(), bitrate=112)
    write("theChords.wav", the_chords(), sr=22050)
    write("chord1_slow.aiff", chord_loop(0, 2), sr=22050)
    write("chord1_fast.aiff", chord_loop(0, 8), sr=22050)
    write("chord2_slow.aiff", chord_loop(1, 2), sr=22050)
    write("chord2_fast.aiff", chord_loop(1, 8), sr=22050)
    write("chord3.aiff", chord_swell(0, rising=True), sr=22050)
    write("chord4.aiff", chord_swell(6, rising=False), sr=22050)
    for name, x in star_hits().items():
        write(name, x)
    write("StarFinish.mp3", star_finish(2.6))
    write("StarFinish.aif", star_finish(1.8))
    for name, x in {**drops(), **menu_sounds()}.items():
        write(name, x)
    write("vibrato.mp3", vibrato())
    write("slide.mp3", slide_loop())
    write("twinkle.mp3", twinkle_loop())

    total = 0
    for name, x, sr in MADE:
        path = os.path.join(DATA, name)
        size = os.path.getsize(path)
        total += size
        line = (f"{name:20s} {x.shape[1] / sr:6.2f} s  {sr} Hz x{x.shape[0]}  "
                f"peak {np.abs(x).max():.2f}  rms {np.sqrt(np.mean(x ** 2)):.3f}  {size // 1024} KiB")
        if name in LOOPS:
            y = decoded(path)
            y = x if y is None else y
            if y.shape[1] != x.shape[1]:
                sys.exit(f"{name}: decodes to {y.shape[1]} frames, not {x.shape[1]}")
            seam, ordinary = seam_report(y)
            line += f"  seam {seam:.4f} (ordinary step {ordinary:.4f})"
            if seam > ordinary:
                sys.exit(f"{name}: the loop seam jumps by {seam:.4f}")
        print(line)
    print(f"total {total / 1e6:.2f} MB in {len(MADE)} files")


if __name__ == "__main__":
    main()
