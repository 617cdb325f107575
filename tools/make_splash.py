#!/usr/bin/python3
"""Makes the splash image data/brennok.png: the title "Tessivane" in the game's handwriting face,
glowing blue-white over a transparent background with a scatter of four-pointed stars, in the
512 x 128 rectangle that the splash draws (the whole texture).

Run from the repository root: /usr/bin/python3 tools/make_splash.py
"""

import os
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 512, 128
TITLE = "Tessivane"
FONT = os.path.join("data", "VeLmArOtInE.ttf")
OUT = os.path.join("data", "brennok.png")

CORE = np.array([255, 255, 255], dtype=np.float32)
INNER_GLOW = np.array([150, 225, 255], dtype=np.float32)
OUTER_GLOW = np.array([60, 110, 255], dtype=np.float32)
OUTLINE = np.array([20, 30, 90], dtype=np.float32)


def title_mask(size):
    """The title's coverage (0..1), centred, as large as fits with a margin for the glow."""
    for points in range(110, 20, -2):
        font = ImageFont.truetype(FONT, points)
        left, top, right, bottom = font.getbbox(TITLE)
        if right - left <= size[0] - 56 and bottom - top <= size[1] - 30:
            break
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    x = (size[0] - (right - left)) // 2 - left
    y = (size[1] - (bottom - top)) // 2 - top
    draw.text((x, y), TITLE, fill=255, font=font)
    return mask


def blurred(mask, radius):
    return np.asarray(mask.filter(ImageFilter.GaussianBlur(radius)), dtype=np.float32) / 255.0


def star_layer(rng, count, avoid):
    """Four-pointed sparkles of random size, kept off the letters."""
    layer = np.zeros((HEIGHT, WIDTH), dtype=np.float32)
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    placed = 0
    while placed < count:
        cx, cy = rng.uniform(6, WIDTH - 6), rng.uniform(6, HEIGHT - 6)
        if avoid[int(cy), int(cx)] > 0.05:
            continue
        size = rng.uniform(2.0, 7.0) if rng.random() < 0.3 else rng.uniform(0.8, 2.2)
        dx, dy = np.abs(xx - cx), np.abs(yy - cy)
        rays = np.exp(-dy / 0.7) * np.exp(-dx / (size * 1.6)) + np.exp(-dx / 0.7) * np.exp(-dy / (size * 1.6))
        core = np.exp(-(dx * dx + dy * dy) / (size * 0.6) ** 2)
        layer = np.maximum(layer, np.clip(rays * 0.8 + core, 0, 1) * rng.uniform(0.5, 1.0))
        placed += 1
    return layer


def main():
    rng = random.Random(20240611)
    mask = title_mask((WIDTH, HEIGHT))
    core = np.asarray(mask, dtype=np.float32) / 255.0
    outline = blurred(mask.filter(ImageFilter.MaxFilter(5)), 0.8)
    inner = blurred(mask, 2.5)
    outer = blurred(mask.filter(ImageFilter.MaxFilter(3)), 9.0)
    stars = star_layer(rng, 34, blurred(mask, 6.0) * 4)

    # Back to front: wide blue halo, dark rim (legible on a light background), inner glow, the
    # white letters, then the sparkles.
    layers = [
        (OUTER_GLOW, np.clip(outer * 1.6, 0, 1) * 0.85),
        (OUTLINE, np.clip(outline * 1.2, 0, 1) * 0.9),
        (INNER_GLOW, np.clip(inner * 1.8, 0, 1)),
        (CORE, core),
        (INNER_GLOW, stars * 0.6),
        (CORE, np.clip(stars * 1.4 - 0.4, 0, 1)),
    ]
    colour = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float32)
    alpha = np.zeros((HEIGHT, WIDTH), dtype=np.float32)
    for rgb, a in layers:
        out_alpha = a + alpha * (1 - a)
        safe = np.where(out_alpha > 0, out_alpha, 1)
        colour = (rgb * a[..., None] + colour * (alpha * (1 - a))[..., None]) / safe[..., None]
        alpha = out_alpha
    pixels = np.dstack([np.clip(colour, 0, 255), np.clip(alpha * 255, 0, 255)]).astype(np.uint8)
    Image.fromarray(pixels, "RGBA").save(OUT, optimize=True)
    print("wrote", OUT)


if __name__ == "__main__":
    main()
