#!/usr/bin/env python3
"""Makes the pause screen data/Models/Pause.png (800 x 600) in the style of the menu screens.

The pause menu draws its buttons over this image in one row at y = 400 to 432, from x = 20 to
760, so the band from y = 372 to 460 holds nothing but a faint rule above the buttons.

Run from the repository root: python3 tools/make_pause.py
Needs PIL and numpy, and the game's font (data/VeLmArOtInE.ttf) or the Breip font.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_screens import GLOW, HEIGHT, WIDTH, glow_text, save_screen, star_field, to_image  # noqa: E402

# The button row, and the band around it kept clear.
BUTTONS_TOP, BUTTONS_BOTTOM = 400, 432
CLEAR_TOP, CLEAR_BOTTOM = 372, 460


def dimmed_sky():
    """The star field, darker than the menu's: the game behind it is standing still."""
    sky = star_field(17) * 0.7
    y = np.arange(HEIGHT, dtype=np.float32)[:, None]
    # A soft dark veil over the lower half, so the buttons stand out.
    veil = 1.0 - 0.35 * np.clip((y - 300) / 300.0, 0, 1)
    return sky * veil[..., None]


def rule(image, y, x0=60, x1=740):
    """A thin glowing line fading out towards both ends."""
    weights = np.zeros((HEIGHT, WIDTH), np.float32)
    xs = np.arange(x0, x1)
    fade = np.sin(np.pi * (xs - x0) / float(x1 - x0)) ** 2
    for dy, weight in [(-2, 0.12), (-1, 0.35), (0, 0.7), (1, 0.35), (2, 0.12)]:
        weights[y + dy, x0:x1] = fade * weight
    base = np.asarray(image, np.float32)
    for c in range(3):
        base[..., c] = base[..., c] * (1 - weights) + GLOW[c] * weights
    return Image.fromarray(base.clip(0, 255).astype(np.uint8), "RGBA")


def pause_screen():
    image = to_image(dimmed_sky()).convert("RGBA")
    glow_text(image, (WIDTH // 2, 180), "Paused", 112, anchor="mm", radius=14, strength=2.4)
    glow_text(image, (WIDTH // 2, 275), "the stars wait for you", 34, anchor="mm",
              colour=(200, 225, 255), radius=5, strength=1.2)
    image = rule(image, CLEAR_TOP + 6)
    glow_text(image, (WIDTH // 2, 520), "press Escape to resume", 28, anchor="mm",
              colour=(190, 215, 255), radius=3, strength=0.7)
    save_screen(image, "Pause.png")


if __name__ == "__main__":
    pause_screen()
