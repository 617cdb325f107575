#!/usr/bin/env python3
"""Makes the menu images: the main-menu background, the seven buttons and the controls and
credits screens, all in one style (glowing light-blue handwriting over a dark star field).

Run from the repository root: python3 tools/make_screens.py
Writes data/Models/*.png. Needs PIL and numpy, and the game's font (data/VeLmArOtInE.ttf) or the
Breip font it is a copy of.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

OUT = os.path.join("data", "Models")
FONT_CANDIDATES = [os.path.join("data", "VeLmArOtInE.ttf"),
                   "/usr/share/fonts/truetype/breip/Breip.ttf"]
GLOW = (110, 190, 255)
WIDTH, HEIGHT = 800, 600
# The colour key of full-screen images: no pixel may have exactly this colour.
COLOUR_KEY = (0, 255, 255)


def font(size):
    for path in FONT_CANDIDATES:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("make_screens: no font found (" + ", ".join(FONT_CANDIDATES) + ")")


def star_field(seed, width=WIDTH, height=HEIGHT):
    """A dark sky with faint nebulae and stars of several sizes, as an RGB float array."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    sky = np.zeros((height, width, 3), np.float32)
    # A deep blue gradient, lighter towards the top centre.
    d = np.hypot((x - width * 0.5) / width, (y - height * 0.25) / height)
    sky += np.stack([4 + 10 * (1 - d), 6 + 14 * (1 - d), 18 + 30 * (1 - d)], -1).clip(0, None)
    # Soft nebulae in violet and blue.
    for _ in range(6):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(80, 220)
        colour = np.array([rng.uniform(30, 70), rng.uniform(20, 50), rng.uniform(60, 110)])
        blob = np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * r * r))
        sky += blob[..., None] * colour * 0.45
    # Stars: many faint points, a few bright ones with halos.
    for _ in range(900):
        sx, sy = int(rng.uniform(0, width)), int(rng.uniform(0, height))
        b = rng.uniform(60, 200)
        tint = np.array([1.0, 1.0, 1.0]) * rng.uniform(0.85, 1.0) + np.array(
            [rng.uniform(-0.1, 0.1), 0, rng.uniform(0, 0.2)])
        sky[sy, sx] += b * tint
    for _ in range(40):
        sx, sy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(1.0, 2.6)
        halo = np.exp(-((x - sx) ** 2 + (y - sy) ** 2) / (2 * r * r))
        sky += halo[..., None] * np.array([200, 215, 255]) * rng.uniform(0.5, 1.0)
    return sky


def to_image(array):
    rgb = array.clip(0, 255).astype(np.uint8)
    # Nudge any pixel that happens to equal the colour key.
    key = np.all(rgb == COLOUR_KEY, axis=-1)
    rgb[key] = (0, 254, 255)
    return Image.fromarray(rgb, "RGB")


def glow_text(image, position, text, size, anchor="la", colour=(240, 248, 255), glow=GLOW,
              radius=6, strength=2.0):
    """Draws text with a soft coloured halo onto an RGBA image."""
    layer = Image.new("L", image.size, 0)
    ImageDraw.Draw(layer).text(position, text, font=font(size), fill=255, anchor=anchor)
    halo = np.asarray(layer.filter(ImageFilter.GaussianBlur(radius)), np.float32) / 255.0
    halo = (halo * strength).clip(0, 1)
    base = np.asarray(image.convert("RGBA"), np.float32)
    for c in range(3):
        base[..., c] = base[..., c] * (1 - halo) + glow[c] * halo
    base[..., 3] = np.maximum(base[..., 3], halo * 255)
    result = Image.fromarray(base.clip(0, 255).astype(np.uint8), "RGBA")
    ImageDraw.Draw(result).text(position, text, font=font(size), fill=colour + (255,),
                                anchor=anchor)
    image.paste(result)


def save_screen(image, name):
    rgb = to_image(np.asarray(image.convert("RGB"), np.float32))
    rgb.save(os.path.join(OUT, name))


def logo():
    image = to_image(star_field(7)).convert("RGBA")
    glow_text(image, (WIDTH // 2, 190), "Tessivane", 118, anchor="mm", radius=14, strength=2.4)
    glow_text(image, (WIDTH // 2, 290), "guide the light home", 34, anchor="mm",
              colour=(200, 225, 255), radius=5, strength=1.2)
    # A thin glowing rule above the button row (the buttons stand at y = 400 to 432), fading
    # out towards both ends.
    rule = np.zeros((HEIGHT, WIDTH), np.float32)
    xs = np.arange(60, 740)
    fade = np.sin(np.pi * (xs - 60) / 680.0) ** 2
    for dy, weight in [(-2, 0.12), (-1, 0.35), (0, 0.7), (1, 0.35), (2, 0.12)]:
        rule[372 + dy, 60:740] = fade * weight
    base = np.asarray(image, np.float32)
    for c in range(3):
        base[..., c] = base[..., c] * (1 - rule) + GLOW[c] * rule
    image = Image.fromarray(base.clip(0, 255).astype(np.uint8), "RGBA")
    save_screen(image, "logo.png")


def button(name, label):
    """A 128 x 32 button: a dark translucent capsule with a glowing rim and its label."""
    w, h = 128, 32
    scale = 4  # drawn large and reduced, for smooth edges
    big = Image.new("RGBA", (w * scale, h * scale), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    draw.rounded_rectangle([2 * scale, 2 * scale, (w - 2) * scale - 1, (h - 2) * scale - 1],
                           radius=13 * scale, fill=(10, 20, 48, 215), outline=GLOW + (255,),
                           width=2 * scale)
    image = big.resize((w, h), Image.LANCZOS)
    rim = image.split()[3].filter(ImageFilter.GaussianBlur(1.5))
    glow = Image.new("RGBA", (w, h), GLOW + (0,))
    glow.putalpha(rim.point(lambda a: a // 2))
    image = Image.alpha_composite(glow, image)
    glow_text(image, (w // 2, h // 2 + 1), label, 20, anchor="mm", radius=2, strength=0.8)
    image.save(os.path.join(OUT, name))


CONTROLS = [
    ("Left button", "drag a star to bend the streams"),
    ("", "click empty space to fire a star (one charge)"),
    ("Right button", "remove a star and earn one charge"),
    ("W A S D, arrows", "move the camera over the level"),
    ("F", "switch between full screen and a window"),
    ("Escape", "pause and resume; skip the title"),
    ("N", "on the level map: complete the next level"),
    ("Q, held", "quit the game"),
]


def controls_screen():
    image = to_image(star_field(11)).convert("RGBA")
    glow_text(image, (WIDTH // 2, 70), "Controls", 72, anchor="mm", radius=10, strength=2.0)
    y = 150
    for key, what in CONTROLS:
        if key:
            glow_text(image, (230, y), key, 28, anchor="ra", radius=4, strength=1.2)
        glow_text(image, (260, y), what, 28, anchor="la", colour=(215, 230, 255), radius=3,
                  strength=0.6)
        y += 44
    glow_text(image, (WIDTH // 2, 520),
              "Fill every outline with light at the same time to finish a level.", 24,
              anchor="mm", colour=(200, 220, 255), radius=3, strength=0.6)
    save_screen(image, "controlscreen.png")


CREDITS = [
    "Tessivane",
    "a puzzle of light, stars and gravity",
    "",
    "Built with",
    "SDL2, SDL2_image, SDL2_ttf and SDL2_mixer",
    "OpenGL on Mesa",
    "assimp",
    "GoogleTest and Google Benchmark",
    "",
    "Font: Breip, under the SIL Open Font License",
]


def credits_screen():
    image = to_image(star_field(13)).convert("RGBA")
    glow_text(image, (WIDTH // 2, 70), "Credits", 72, anchor="mm", radius=10, strength=2.0)
    y = 150
    for line in CREDITS:
        if line:
            heading = line in ("Tessivane", "Built with")
            glow_text(image, (WIDTH // 2, y), line, 36 if heading else 28, anchor="mm",
                      colour=(240, 248, 255) if heading else (210, 228, 255),
                      radius=5 if heading else 3, strength=1.4 if heading else 0.6)
        y += 38
    save_screen(image, "creditscreen.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    logo()
    for name, label in [("start.png", "Start"), ("tomainmenu.png", "Main menu"),
                        ("controls.png", "Controls"), ("quit.png", "Quit"),
                        ("credits.png", "Credits"), ("fullscreen.png", "Full screen"),
                        ("back.png", "Back")]:
        button(name, label)
    controls_screen()
    credits_screen()


if __name__ == "__main__":
    main()
