#!/usr/bin/python3
"""Makes the seed inputs of the image, cursor and shader fuzz targets under tests/fuzz/corpus/.

image_fuzz/   small PNG files of each colour type the decoder knows (grey, RGB, palette with
              transparency, grey with alpha, RGBA; 8 and 16 bits; one interlaced), and one
              header that asks for more than 2048 pixels a side
cursor_fuzz/  ".cur" files with 32-bit, 8-bit palette and 1-bit DIB images, with a PNG image, an
              icon directory of two sizes, and ".ani" files with and without rate and sequence
              tables
shader_fuzz/  short GLSL texts written as the game's shader files are: uniforms (arrays,
              precisions, lists), comments of both kinds, several entry points

Every file is a few hundred bytes at most, well under the fuzzers' input limit.

Usage: /usr/bin/python3 tools/make_fuzz_seeds.py [corpus folder]   (default: tests/fuzz/corpus)
"""

import os
import struct
import sys
import zlib


def png_chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, rows, extra=b"", interlace=0):
    """A PNG from rows of already packed pixel bytes (one filter byte is added to each)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def image_seeds():
    rgba = [bytes([255 * x // 3, 255 * y // 3, 128, 255 - 60 * x]) for y in range(4)
            for x in range(4)]
    rgba_rows = [b"".join(rgba[y * 4:y * 4 + 4]) for y in range(4)]
    palette = png_chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255]))
    transparency = png_chunk(b"tRNS", bytes([0, 255, 128]))
    # Adam7 stores the passes one after another; a 1 x 1 picture has only the first.
    return {
        "grey_2x2.png": png(2, 2, 0, 8, [b"\x00\xff", b"\x80\x40"]),
        "rgb_3x1.png": png(3, 1, 2, 8, [b"\xff\x00\x00\x00\xff\x00\x00\x00\xff"]),
        "palette_4x2.png": png(4, 2, 3, 2, [b"\x1b", b"\xe4"], palette + transparency),
        "grey_alpha_2x1.png": png(2, 1, 4, 8, [b"\xff\x80\x00\xff"]),
        "rgba_4x4.png": png(4, 4, 6, 8, rgba_rows),
        "rgba16_1x1.png": png(1, 1, 6, 16, [b"\xff\xff\x80\x00\x00\x00\xff\xff"]),
        "interlaced_1x1.png": png(1, 1, 2, 8, [b"\x10\x20\x30"], interlace=1),
        "too_wide.png": png(2049, 1, 0, 8, [b"\x00" * 2049]),
    }


def cur(images, kind=2, hot=(3, 2)):
    """An icon directory (kind 2: cursor) of (width, height, image bytes) entries."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, hot[0], hot[1], len(data),
                           offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def dib(width, height, bits, pixels, colours=b""):
    """A BITMAPINFOHEADER image with its colour rows and a clear 1-bit mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0,
                         len(colours) // 4, 0)
    mask_row = ((width + 31) // 32) * 4
    return header + colours + pixels + b"\x00" * (mask_row * height)


def riff_chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\x00" if len(body) % 2 else b"")


def ani(frames, steps, rates=None, sequence=None, rate=6):
    flags = 1 | (2 if sequence else 0)
    header = struct.pack("<9I", 36, len(frames), steps, 0, 0, 32, 1, rate, flags)
    body = b"ACON" + riff_chunk(b"anih", header)
    if rates:
        body += riff_chunk(b"rate", struct.pack("<%dI" % len(rates), *rates))
    if sequence:
        body += riff_chunk(b"seq ", struct.pack("<%dI" % len(sequence), *sequence))
    body += riff_chunk(b"LIST", b"fram" + b"".join(riff_chunk(b"icon", f) for f in frames))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def cursor_seeds():
    argb_8x8 = dib(8, 8, 32, bytes([40, 80, 160, 255]) * 64)
    grey_palette = b"".join(bytes([v, v, v, 0]) for v in range(0, 256, 64))
    palette_4x4 = dib(4, 4, 8, bytes([0, 1, 2, 3]) * 4, grey_palette)
    mono_8x2 = dib(8, 2, 1, b"\xaa\x00\x00\x00\x55\x00\x00\x00", b"\x00\x00\x00\x00\xff\xff\xff\x00")
    png_4x4 = image_seeds()["rgba_4x4.png"]
    one = cur([(8, 8, argb_8x8)])
    two = cur([(4, 4, dib(4, 4, 32, b"\x10\x20\x30\xff" * 16))], hot=(1, 1))
    return {
        "argb_8x8.cur": one,
        "palette_4x4.cur": cur([(4, 4, palette_4x4)]),
        "mono_8x2.cur": cur([(8, 2, mono_8x2)]),
        "png_4x4.cur": cur([(4, 4, png_4x4)]),
        "two_sizes.ico": cur([(4, 4, palette_4x4), (8, 8, argb_8x8)], kind=1),
        "two_frames.ani": ani([one, two], 2),
        "sequence.ani": ani([one, two], 4, rates=[5, 9, 5, 1], sequence=[0, 1, 0, 1]),
    }


def shader_seeds():
    return {
        "pixel_main.psh": (
            "// A tinted texture.\n"
            "in vec2 vTex0;\n"
            "uniform sampler2D s0;\n"
            "uniform highp float fExposure;\n"
            "uniform vec4 tint, tcOffsets[4];\n"
            "out vec4 outColour;\n"
            "void main() { outColour = texture(s0, vTex0 + tcOffsets[1].xy) * tint * fExposure; }\n"
        ),
        "vertex_main.vsh": (
            "layout(location = 0) in vec3 aPosition;\n"
            "layout(location = 1) in vec4 aColour;\n"
            "uniform mat4 matWorldViewProj; /* row vectors: v * M */\n"
            "out vec4 vColour;\n"
            "void main() {\n"
            "  gl_Position = vec4(aPosition, 1.0) * matWorldViewProj;\n"
            "  vColour = aColour;\n"
            "}\n"
        ),
        "entries.psh": (
            "in vec2 vTex0;\n"
            "uniform sampler2D s0;\n"
            "uniform vec4 tcOffsets[4]; // four taps\n"
            "out vec4 outColour;\n"
            "/* void main() is not here: each entry point is its own function. */\n"
            "void DownSample() {\n"
            "  vec4 sum = vec4(0.0);\n"
            "  for (int i = 0; i < 4; ++i) sum += texture(s0, vTex0 + tcOffsets[i].xy);\n"
            "  outColour = sum * 0.25;\n"
            "}\n"
            "void BrightPass() { outColour = max(texture(s0, vTex0) - 1.0, 0.0); }\n"
        ),
    }


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join("tests", "fuzz", "corpus")
    for target, seeds in (("image_fuzz", image_seeds()), ("cursor_fuzz", cursor_seeds()),
                          ("shader_fuzz", shader_seeds())):
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, content in seeds.items():
            data = content.encode() if isinstance(content, str) else content
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
