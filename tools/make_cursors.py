#!/usr/bin/python3
"""Makes the game's eleven mouse cursors under data/Cursors/.

star_cursor.ani              a glowing star that pulses and twinkles (no gun charge)
star_cursor_static1..10.cur  the same star with the number of gun charges on a badge

Every cursor is 32 by 32 pixels with its hot spot at the star's centre. The files are written
as the desktop platform reads them: a ".cur" is an icon directory of type 2 holding one 32-bit
DIB image with its AND mask; the ".ani" is a RIFF "ACON" container with "anih", "rate", "seq "
and a "LIST" "fram" of such cursors.

Usage: /usr/bin/python3 tools/make_cursors.py [output folder]   (default: data/Cursors)
"""

import math
import os
import struct
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

SIZE = 32
SCALE = 8  # drawn at 8x and reduced, for smooth edges
HOT_SPOT = (12, 12)  # the star's centre, in cursor pixels
STAR_RADIUS = 10.5
INNER_RATIO = 0.42

CORE = (255, 252, 235)
GOLD = (255, 214, 110)
GLOW = (120, 190, 255)
OUTLINE = (20, 24, 48)

BADGE_CENTRE = (24.5, 24.5)
BADGE_RADIUS = 7.2
BADGE_FILL = (24, 36, 92)
BADGE_RING = (140, 200, 255)
DIGIT = (255, 255, 255)

# Animation: six frames played forth and back, ten steps of 5 jiffies (1/60 s each), with the
# brightest frame held a little longer.
ANIMATION_FRAMES = 6
SEQUENCE = [0, 1, 2, 3, 4, 5, 4, 3, 2, 1]
RATES = [5, 5, 5, 5, 5, 9, 5, 5, 5, 5]

# Stroke shapes of the digits in a 4 by 7 box (x right, y down), as polylines.
DIGIT_STROKES = {
    "0": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 6), (3, 7), (1, 7), (0, 6), (0, 1)]],
    "1": [[(1, 1.5), (2.4, 0), (2.4, 7)]],
    "2": [[(0, 1.2), (1, 0), (3, 0), (4, 1), (4, 2.6), (0, 7), (4.2, 7)]],
    "3": [[(0, 0.6), (1, 0), (3, 0), (4, 1), (4, 2.5), (3, 3.5), (1.6, 3.5)],
          [(3, 3.5), (4, 4.5), (4, 6), (3, 7), (1, 7), (0, 6.4)]],
    "4": [[(3.2, 7), (3.2, 0), (0, 5), (4.4, 5)]],
    "5": [[(4, 0), (0.4, 0), (0.2, 3.2), (3, 3), (4, 4), (4, 6), (3, 7), (1, 7), (0, 6.3)]],
    "6": [[(3.8, 0.4), (2.6, 0), (1, 0), (0, 1.2), (0, 6), (1, 7), (3, 7), (4, 6), (4, 4.2),
           (3, 3.3), (1, 3.3), (0, 4.2)]],
    "7": [[(0, 0), (4.2, 0), (1.4, 7)]],
    "8": [[(1, 3.4), (0.1, 2.5), (0.1, 0.9), (1, 0), (3, 0), (3.9, 0.9), (3.9, 2.5), (3, 3.4),
           (1, 3.4), (0, 4.4), (0, 6), (1, 7), (3, 7), (4, 6), (4, 4.4), (3, 3.4)]],
    "9": [[(0.2, 6.6), (1.4, 7), (3, 7), (4, 5.8), (4, 1), (3, 0), (1, 0), (0, 1), (0, 2.8),
           (1, 3.7), (3, 3.7), (4, 2.8)]],
}


def star_points(cx, cy, radius, rotation):
    points = []
    for i in range(10):
        r = radius if i % 2 == 0 else radius * INNER_RATIO
        a = -math.pi / 2 + rotation + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def scaled(points):
    return [(x * SCALE, y * SCALE) for x, y in points]


def layer(colour=(0, 0, 0)):
    # Transparent pixels carry the layer's colour so that blurring does not darken its edges.
    return Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), colour + (0,))


def composite(*layers):
    out = layers[0]
    for other in layers[1:]:
        out = Image.alpha_composite(out, other)
    return out


def draw_star(phase):
    """The star at an animation phase in [0, 1]: 0 calm, 1 brightest."""
    cx, cy = HOT_SPOT[0] + 0.5, HOT_SPOT[1] + 0.5
    rotation = math.radians(6.0 * phase)
    radius = STAR_RADIUS * (0.94 + 0.06 * phase)

    glow = layer(GLOW)
    g = ImageDraw.Draw(glow)
    glow_alpha = int(170 + 85 * phase)
    g.polygon(scaled(star_points(cx, cy, radius * 1.12, rotation)), fill=GLOW + (glow_alpha,))
    halo = 4.0 + 2.0 * phase
    g.ellipse([(cx - halo) * SCALE, (cy - halo) * SCALE, (cx + halo) * SCALE, (cy + halo) * SCALE],
              fill=GLOW + (glow_alpha,))
    glow = glow.filter(ImageFilter.GaussianBlur(SCALE * (1.3 + 1.0 * phase)))

    body = layer()
    b = ImageDraw.Draw(body)
    b.polygon(scaled(star_points(cx, cy, radius + 0.9, rotation)), fill=OUTLINE + (235,))
    b.polygon(scaled(star_points(cx, cy, radius, rotation)), fill=GOLD + (255,))
    b.polygon(scaled(star_points(cx, cy, radius * 0.62, rotation)), fill=CORE + (255,))

    # Four thin sparkle rays that grow as the star brightens.
    rays = layer(CORE)
    r = ImageDraw.Draw(rays)
    length = (2.5 + 4.5 * phase) * SCALE
    width = max(1, int(SCALE * 0.55))
    alpha = int(90 + 160 * phase)
    for angle in (math.pi / 4, 3 * math.pi / 4):
        dx, dy = math.cos(angle) * length, math.sin(angle) * length
        r.line([(cx * SCALE - dx, cy * SCALE - dy), (cx * SCALE + dx, cy * SCALE + dy)],
               fill=CORE + (alpha,), width=width)
    rays = rays.filter(ImageFilter.GaussianBlur(SCALE * 0.3))

    # A bright centre pulse.
    core = layer((255, 255, 255))
    c = ImageDraw.Draw(core)
    pr = (1.2 + 1.3 * phase) * SCALE
    c.ellipse([cx * SCALE - pr, cy * SCALE - pr, cx * SCALE + pr, cy * SCALE + pr],
              fill=(255, 255, 255, int(150 + 100 * phase)))
    core = core.filter(ImageFilter.GaussianBlur(SCALE * 0.8))

    return composite(glow, body, rays, core)


def draw_badge(image, charges):
    text = str(charges)
    badge = layer()
    d = ImageDraw.Draw(badge)
    bx, by = BADGE_CENTRE
    radius = BADGE_RADIUS if len(text) == 1 else BADGE_RADIUS + 0.4
    d.ellipse([(bx - radius - 0.8) * SCALE, (by - radius - 0.8) * SCALE,
               (bx + radius + 0.8) * SCALE, (by + radius + 0.8) * SCALE], fill=OUTLINE + (255,))
    d.ellipse([(bx - radius) * SCALE, (by - radius) * SCALE, (bx + radius) * SCALE,
               (by + radius) * SCALE], fill=BADGE_RING + (255,))
    inner = radius - 1.1
    d.ellipse([(bx - inner) * SCALE, (by - inner) * SCALE, (bx + inner) * SCALE,
               (by + inner) * SCALE], fill=BADGE_FILL + (255,))

    # Digits 4 units wide and 7 tall; two digits are drawn narrower to fit the badge.
    height = 7.0
    scale_x = 0.95 if len(text) == 1 else 0.62
    scale_y = 1.0 if len(text) == 1 else 0.92
    gap = 1.3
    widths = [4 * scale_x for _ in text]
    total = sum(widths) + gap * (len(text) - 1)
    x0 = bx - total / 2
    y0 = by - height * scale_y / 2
    stroke = int(SCALE * (1.45 if len(text) == 1 else 1.25))
    for ch in text:
        for line in DIGIT_STROKES[ch]:
            pts = [((x0 + x * scale_x) * SCALE, (y0 + y * scale_y) * SCALE) for x, y in line]
            d.line(pts, fill=DIGIT + (255,), width=stroke, joint="curve")
            for px, py in (pts[0], pts[-1]):
                half = stroke / 2
                d.ellipse([px - half, py - half, px + half, py + half], fill=DIGIT + (255,))
        x0 += 4 * scale_x + gap
    return composite(image, badge)


def reduce(image):
    return image.resize((SIZE, SIZE), Image.LANCZOS)


def dib(image):
    """A 32-bit BGRA DIB with its AND mask, as an icon or cursor entry holds it."""
    pixels = np.asarray(image.convert("RGBA"), dtype=np.uint8)
    height, width = pixels.shape[:2]
    bgra = pixels[:, :, [2, 1, 0, 3]].copy()
    # Fully transparent pixels are black, so that platforms that ignore alpha show nothing there.
    bgra[bgra[:, :, 3] == 0] = 0
    colour = bgra[::-1].tobytes()  # rows bottom-up
    row_bytes = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in pixels[::-1]:
        bits = bytearray(row_bytes)
        for x in range(width):
            if row[x, 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


def cur(image):
    data = dib(image)
    width, height = image.size
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, HOT_SPOT[0], HOT_SPOT[1],
                        len(data), 6 + 16)
    return directory + entry + data


def chunk(tag, body):
    out = tag + struct.pack("<I", len(body)) + body
    return out + (b"\0" if len(body) % 2 else b"")


def ani(frames):
    icon_flag, sequence_flag = 1, 2
    anih = struct.pack("<9I", 36, len(frames), len(SEQUENCE), 0, 0, 0, 0, RATES[0],
                       icon_flag | sequence_flag)
    info = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Tessivane star\0"))
    body = b"ACON" + info + chunk(b"anih", anih)
    body += chunk(b"rate", struct.pack("<%dI" % len(RATES), *RATES))
    body += chunk(b"seq ", struct.pack("<%dI" % len(SEQUENCE), *SEQUENCE))
    body += chunk(b"LIST", b"fram" + b"".join(chunk(b"icon", cur(f)) for f in frames))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "Cursors")
    os.makedirs(out_dir, exist_ok=True)

    phases = [0.5 - 0.5 * math.cos(math.pi * i / (ANIMATION_FRAMES - 1))
              for i in range(ANIMATION_FRAMES)]
    frames = [reduce(draw_star(p)) for p in phases]
    with open(os.path.join(out_dir, "star_cursor.ani"), "wb") as f:
        f.write(ani(frames))

    calm = draw_star(0.35)
    for charges in range(1, 11):
        image = reduce(draw_badge(calm, charges))
        with open(os.path.join(out_dir, "star_cursor_static%d.cur" % charges), "wb") as f:
            f.write(cur(image))


if __name__ == "__main__":
    main()
