#!/usr/bin/python3
"""Makes the seed inputs of the sound and font fuzz targets under tests/fuzz/corpus/.

sound_fuzz/  tiny sound files of every kind the game's sound folder holds or its decoders read:
             WAV (16-bit, 8-bit, 32-bit float, stereo), AIFF, AIFF-C and MPEG layer III frames.
font_fuzz/   a small TrueType font with a square and a triangle glyph for the printable ASCII
             range, in a plain and an unusual layout (composite glyph, long glyph advance).
And, for the unit tests, two damaged variants of that font under tests/data/fonts/.

Everything is written from scratch here with struct; no outside file is used.

Usage: /usr/bin/python3 tools/make_sound_font_seeds.py
"""

import math
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus")


# ---- sounds ----------------------------------------------------------------------------------


def tone(count, rate, amplitude=0.5):
    return [amplitude * math.sin(2 * math.pi * 440 * i / rate) for i in range(count)]


def riff_wav(fmt_tag, channels, rate, bits, data):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_pcm16(channels=1, rate=8000, count=200):
    samples = tone(count, rate)
    data = b"".join(struct.pack("<h", int(s * 32767)) * channels for s in samples)
    return riff_wav(1, channels, rate, 16, data)


def wav_pcm8(rate=8000, count=200):
    data = bytes(int(128 + s * 127) for s in tone(count, rate))
    return riff_wav(1, 1, rate, 8, data)


def wav_float(rate=11025, count=150):
    data = b"".join(struct.pack("<f", s) for s in tone(count, rate))
    return riff_wav(3, 1, rate, 32, data)


def extended(value):
    """An 80-bit IEEE extended float, as AIFF stores its sample rate."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value / 2**exponent * 2**63)
    return struct.pack(">HQ", exponent + 16383, mantissa)


def aiff(compressed=False, rate=8000, count=200):
    samples = tone(count, rate)
    if compressed:  # AIFF-C with little-endian samples ("sowt")
        data = b"".join(struct.pack("<h", int(s * 32767)) for s in samples)
    else:
        data = b"".join(struct.pack(">h", int(s * 32767)) for s in samples)
    comm = struct.pack(">hIh", 1, count, 16) + extended(rate)
    if compressed:
        comm += b"sowt" + bytes([4]) + b"none" + b"\0"  # a Pascal string, padded to even
    chunks = b"COMM" + struct.pack(">I", len(comm)) + comm
    if compressed:
        chunks = b"FVER" + struct.pack(">II", 4, 0xA2805140) + chunks
    ssnd = struct.pack(">II", 0, 0) + data
    chunks += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    form = (b"AIFC" if compressed else b"AIFF") + chunks
    return b"FORM" + struct.pack(">I", len(form)) + form


def mpeg_frames(count=3):
    """Frames of MPEG-1 layer III, 128 kbit/s, 44.1 kHz, mono, without CRC: 417 bytes each. Side
    information and main data of zeros decode as silence."""
    header = bytes([0xFF, 0xFB, 0x90, 0xC0])
    return (header + bytes(417 - len(header))) * count


# ---- a font ----------------------------------------------------------------------------------

UNITS = 1000


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def simple_glyph(points, end_points):
    """A glyph of one or more closed contours of on-curve points (integer font units)."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    data = struct.pack(">hhhhh", len(end_points), min(xs), min(ys), max(xs), max(ys))
    data += b"".join(struct.pack(">H", e) for e in end_points)
    data += struct.pack(">H", 0)  # no instructions
    data += bytes([0x01] * len(points))  # on curve, two-byte coordinates
    last = 0
    for x in xs:
        data += struct.pack(">h", x - last)
        last = x
    last = 0
    for y in ys:
        data += struct.pack(">h", y - last)
        last = y
    return data


def composite_glyph(component, dx, dy):
    """A glyph made of another glyph moved by (dx, dy)."""
    arg_words, xy_values = 0x0001, 0x0002
    data = struct.pack(">hhhhh", -1, dx, dy, dx + 600, dy + 700)
    return data + struct.pack(">HHhh", arg_words | xy_values, component, dx, dy)


def font(advance=600, with_composite=False, oversized=False, units=UNITS, descender=-200):
    glyphs = [
        b"",  # .notdef, empty
        simple_glyph([(50, 0), (50, 700), (550, 700), (550, 0)], [3]),  # a square
        simple_glyph([(50, 0), (300, 700), (550, 0)], [2]),  # a triangle
    ]
    if with_composite:
        glyphs.append(composite_glyph(1, 20, -100))
    # "W" far wider and "T" far taller than a glyph atlas row of 512 pixels at a height of 20
    # pixels (1000 font units).
    special = {}
    if oversized:
        special["W"] = len(glyphs)
        glyphs.append(simple_glyph([(0, 0), (0, 700), (30000, 700), (30000, 0)], [3]))
        special["T"] = len(glyphs)
        glyphs.append(simple_glyph([(50, -30000), (50, 700), (550, 700), (550, -30000)], [3]))
    padded = [g + b"\0" * (-len(g) % 4) for g in glyphs]
    glyf = b"".join(padded)
    offsets = [0]
    for g in padded:
        offsets.append(offsets[-1] + len(g))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    glyph_count = len(glyphs)

    # Printable ASCII: letters are squares, digits triangles, the rest triangles or the composite.
    def glyph_for(code):
        if chr(code) in special:
            return special[chr(code)]
        if chr(code).isalpha():
            return 1
        if chr(code).isdigit():
            return 2
        return (3 if with_composite else 2) if code != 32 else 0

    codes = list(range(32, 127))
    segments = [(code, code, glyph_for(code)) for code in codes] + [(0xFFFF, 0xFFFF, 0)]
    seg_count = len(segments)
    search = 2 ** int(math.log2(seg_count))
    cmap4 = struct.pack(">HHHH", seg_count * 2, search * 2, int(math.log2(search)),
                        seg_count * 2 - search * 2)
    cmap4 += b"".join(struct.pack(">H", end) for _, end, _ in segments) + struct.pack(">H", 0)
    cmap4 += b"".join(struct.pack(">H", start) for start, _, _ in segments)
    cmap4 += b"".join(struct.pack(">H", (glyph - start) & 0xFFFF) for start, _, glyph in segments)
    cmap4 += b"".join(struct.pack(">H", 0) for _ in segments)
    subtable = struct.pack(">HHH", 4, 6 + len(cmap4), 0) + cmap4
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable

    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       units, 0, 0, 0, -200, 700, 900, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, descender, 100, advance, 0, 0, 550,
                       1, 0, 0, 0, 0, 0, 0, 0, glyph_count)
    hmtx = b"".join(struct.pack(">Hh", advance if i else 0, 50) for i in range(glyph_count))
    if oversized:  # the wide glyph advances by its width
        hmtx = b"".join(struct.pack(">Hh", 30000 if i == special["W"] else advance if i else 0,
                                    50) for i in range(glyph_count))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, glyph_count, 8, 2, 8, 1, 2, 0, 0, 0, 0, 0,
                       0, 1, 1)
    name_text = "Seed".encode("utf-16-be")
    name = struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(name_text), 0)
    name += name_text
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    search = 2 ** int(math.log2(len(tags)))
    directory = struct.pack(">IHHHH", 0x00010000, len(tags), search * 16, int(math.log2(search)),
                            len(tags) * 16 - search * 16)
    offset = 12 + 16 * len(tags)
    records, bodies = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag, table_checksum(data), offset, len(data))
        bodies += data + b"\0" * (-len(data) % 4)
        offset += len(data) + (-len(data) % 4)
    return directory + records + bodies


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    corpus = CORPUS
    sounds = os.path.join(corpus, "sound_fuzz")
    write(sounds, "mono16.wav", wav_pcm16())
    write(sounds, "stereo16.wav", wav_pcm16(channels=2, rate=22050, count=120))
    write(sounds, "mono8.wav", wav_pcm8())
    write(sounds, "float.wav", wav_float())
    write(sounds, "tone.aiff", aiff())
    write(sounds, "tone.aifc", aiff(compressed=True))
    write(sounds, "silence.mp3", mpeg_frames())
    fonts = os.path.join(corpus, "font_fuzz")
    write(fonts, "shapes.ttf", font())
    write(fonts, "composite.ttf", font(advance=2400, with_composite=True))
    # Fixtures of the unit tests: a font that once overran the glyph atlas, and one whose line
    # height is negative (so it is never scaled to the asked height) at 16 units an em, which
    # makes every glyph far larger than the atlas (a fuzzed font of this kind asked for 200 MB a
    # glyph).
    fixtures = os.path.join(corpus, "..", "..", "data", "fonts")
    write(fixtures, "oversized_glyphs.ttf", font(oversized=True))
    write(fixtures, "damaged_metrics.ttf", font(units=16, descender=1000))


if __name__ == "__main__":
    main()
