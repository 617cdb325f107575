#!/usr/bin/env python3
"""Makes the particle textures under data/Textures: soft white sprites that the particle colour
tints, with alpha falling smoothly to exactly zero at the edge of the inscribed circle.

    star.png      64 x 64   bright core, soft halo, four faint rays, a dark ring (sky, level stars)
    glow.png      64 x 64   a plain soft glow (streams, black holes, warps, fireworks, supernovas)
    planet.png   256 x 256  a glowing ring about a soft core, in a wide glow (level-select stars)
    gun_star.png  64 x 64   a small five-pointed star in a halo (gun shots)

Run from the repository root: python3 tools/make_textures.py
"""
import os

import numpy as np
from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Textures")


def grid(size):
    """Distance from the centre (0 at the centre, 1 at the edge of the inscribed circle) and the
    angle of each pixel centre."""
    c = (np.arange(size) + 0.5) / size * 2.0 - 1.0
    x, y = np.meshgrid(c, -c)
    return np.hypot(x, y), np.arctan2(y, x)


def edge_fade(r):
    """1 at the centre, falling smoothly (zero slope at both ends) to 0 at r = 1 and beyond."""
    t = np.clip(r, 0.0, 1.0)
    return (1.0 - t * t) ** 2


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def save(name, alpha, brightness=None):
    alpha = np.clip(alpha, 0.0, 1.0)
    rgb = np.ones_like(alpha) if brightness is None else np.clip(brightness, 0.0, 1.0)
    pixels = np.zeros(alpha.shape + (4,), dtype=np.uint8)
    for channel in range(3):
        pixels[..., channel] = np.round(rgb * 255).astype(np.uint8)
    pixels[..., 3] = np.round(alpha * 255).astype(np.uint8)
    # White wherever nothing is covered: the plain pass draws the line sets unblended with the
    # last particle texture still bound, sampled at its corner (they have no texture
    # coordinates), so a line keeps its own colour.
    pixels[pixels[..., 3] == 0, :3] = 255
    Image.fromarray(pixels, "RGBA").save(os.path.join(OUT, name))


def glow():
    r, _ = grid(64)
    core = np.exp(-(r / 0.35) ** 2)
    halo = np.exp(-(r / 0.7) ** 2) * 0.45
    save("glow.png", (core + halo) / 1.45 * edge_fade(r))


def star():
    r, angle = grid(64)
    core = np.exp(-(r / 0.12) ** 2)
    halo = np.exp(-(r / 0.45) ** 2) * 0.35
    # Four thin rays along the axes, fading toward the edge.
    rays = (np.abs(np.cos(2 * angle)) ** 60) * np.exp(-(r / 0.6) ** 2) * 0.5
    shine = np.minimum(core + halo + rays, 1.0) * edge_fade(r)
    light = shine * (0.85 + 0.15 * np.minimum(core * 2, 1.0))
    # A thin ring at the outer end of the halo that covers without shining (rgb below alpha):
    # the glow shader lets it take light from what lies below, so that a star on the play field
    # stays visible over a stream's glow. The colour is the light over the cover, so that the
    # star shines as much as it did without the ring.
    ring = np.exp(-((r - 0.46) / 0.05) ** 2) * 0.95
    alpha = np.maximum(shine, ring)
    save("star.png", alpha, light / np.maximum(alpha, 1e-6))


def planet():
    # The level select's stars. The picture as it was made for a crop at 0.8 of the radius and
    # ended between 0.7 and 0.8, plus a soft outer glow, drawn at 4/9 of its size so that it lies
    # inside the glow shader's crop at 0.6 (the shader draws these sprites 9/4 as large). The
    # outer glow, out to 1.35, stands in for the reach the bloom had before it was narrowed. The
    # light is divided by the square of the shader's own end (between 0.5 and 0.6), which the
    # shader applies to both colour and alpha.
    r, _ = grid(256)
    old = r / (0.6 / 1.35)
    ring = np.exp(-((old - 0.55) / 0.09) ** 2)
    core = np.exp(-(old / 0.25) ** 2) * 0.8
    halo = np.exp(-(old / 0.75) ** 2) * 0.25
    picture = np.minimum(ring + core + halo, 1.0) * edge_fade(old)
    outer = np.exp(-(old / 0.85) ** 2) * 0.09 * (1.0 - smoothstep(1.1, 1.35, old))
    wanted = picture * (1.0 - smoothstep(0.7, 0.8, old)) ** 2 + outer
    shader = (1.0 - smoothstep(0.5, 0.6, r)) ** 2
    alpha = np.where(shader > 0, wanted / np.maximum(shader, 1e-6), 0.0)
    save("planet.png", np.minimum(alpha, 1.0))


def gun_star():
    r, angle = grid(64)
    # A five-pointed star, one point up: its radius swings between 0.22 and 0.55 with the angle.
    swing = np.cos(5 * (angle - np.pi / 2))
    outline = 0.22 + 0.33 * ((swing + 1) / 2) ** 3
    body = 1.0 / (1.0 + np.exp((r - outline) / 0.03))
    halo = np.exp(-(r / 0.6) ** 2) * 0.3
    save("gun_star.png", np.minimum(body + halo, 1.0) * edge_fade(r))


def main():
    os.makedirs(OUT, exist_ok=True)
    glow()
    star()
    planet()
    gun_star()


if __name__ == "__main__":
    main()
