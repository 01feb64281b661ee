#!/usr/bin/env python3
"""Draws Quorvane's icon, a steaming cup on a rounded tile, and writes it as a one-image .ico.

Usage: python3 res/make_icon.py [OUTPUT]   (default: quorvane.ico beside this script)

The picture is 48x48, 32 bits per pixel. Every shape is a signed distance field, so its edge
coverage comes straight from the distance and the output is the same bytes on every run.
"""

import math
import os
import struct
import sys

SIZE = 48


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def coverage(d):
    """Fraction of a pixel covered by a shape whose signed distance at the pixel centre is d."""
    return clamp01(0.5 - d)


def rounded_rect(px, py, x0, y0, x1, y1, r_top, r_bottom):
    """Signed distance to a box whose top and bottom corners have their own radii."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2, (y1 - y0) / 2
    r = r_top if py < cy else r_bottom
    qx = abs(px - cx) - hx + r
    qy = abs(py - cy) - hy + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def ring(px, py, cx, cy, r_out, r_in):
    d = math.hypot(px - cx, py - cy)
    return max(d - r_out, r_in - d)


def segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def wisp(cx, top, bottom, sway, steps=24):
    """Points of one steam wisp: a full sine period swaying about x = cx."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        pts.append((cx + sway * math.sin(t * 2 * math.pi), top + t * (bottom - top)))
    return pts


def stroke(px, py, pts, half_width):
    d = min(segment(px, py, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1))
    return d - half_width


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rgb(hexcode):
    return tuple(int(hexcode[i:i + 2], 16) / 255 for i in (0, 2, 4))


TILE_TOP = rgb("F07A3A")
TILE_BOTTOM = rgb("C23A1C")
TILE_RIM = rgb("8E2A12")
CUP = rgb("FFFFFF")
CUP_SHADE = rgb("F1E4DA")
COFFEE = rgb("6B3A22")

# The cup with its handle spans CUP_X0 .. HANDLE_CX + HANDLE_OUT; placed so that span is centred.
CUP_X0, CUP_X1 = 11.0, 30.0
CUP_Y0, CUP_Y1 = 21.0, 35.0
HANDLE_CX, HANDLE_CY, HANDLE_OUT, HANDLE_IN = 30.0, 26.5, 6.0, 3.2
WISPS = [wisp(CUP_X0 + 4.5, 8.5, 17.5, 1.4),
         wisp((CUP_X0 + CUP_X1) / 2, 6.5, 17.5, 1.6),
         wisp(CUP_X1 - 4.5, 8.5, 17.5, 1.4)]


def layers(px, py):
    """(colour, alpha) of each layer at a pixel centre, bottom first."""
    tile = rounded_rect(px, py, 1.0, 1.0, 47.0, 47.0, 9.0, 9.0)
    # A darker rim keeps the tile's edge visible on a light background.
    yield TILE_RIM, coverage(tile)
    yield lerp(TILE_TOP, TILE_BOTTOM, clamp01((py - 2.0) / 44.0)), coverage(tile + 1.0)

    yield CUP, coverage(rounded_rect(px, py, 7.0, 36.0, 39.0, 39.0, 1.5, 1.5))
    handle = ring(px, py, HANDLE_CX, HANDLE_CY, HANDLE_OUT, HANDLE_IN)
    yield CUP, coverage(max(handle, CUP_X1 - 1.0 - px))
    body = rounded_rect(px, py, CUP_X0, CUP_Y0, CUP_X1, CUP_Y1, 1.0, 6.5)
    yield lerp(CUP, CUP_SHADE, clamp01((px - CUP_X0) / (CUP_X1 - CUP_X0))), coverage(body)
    # The coffee's surface: a thin band just under the rim.
    surface = rounded_rect(px, py, CUP_X0 + 1.5, CUP_Y0 + 1.0, CUP_X1 - 1.5, CUP_Y0 + 3.0, 1.0, 1.0)
    yield COFFEE, coverage(surface)

    for pts in WISPS:
        yield CUP, 0.9 * coverage(stroke(px, py, pts, 1.3))


def render():
    """Rows top first of (r, g, b, a) bytes, straight (not premultiplied) alpha."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = g = b = a = 0.0  # premultiplied while compositing
            for (cr, cg, cb), alpha in layers(x + 0.5, y + 0.5):
                if alpha <= 0.0:
                    continue
                keep = 1.0 - alpha
                r, g, b = cr * alpha + r * keep, cg * alpha + g * keep, cb * alpha + b * keep
                a = alpha + a * keep
            if a > 0.0:
                r, g, b = r / a, g / a, b / a
            row.append(tuple(int(round(clamp01(v) * 255)) for v in (r, g, b, a)))
        rows.append(row)
    return rows


def ico_bytes(rows):
    """A .ico of one 32-bpp image in the DIB form: BGRA bottom-up, then a 1-bpp AND mask."""
    xor = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = (SIZE + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: make_icon.py [OUTPUT]\n")
        return 2
    out = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "quorvane.ico")
    data = ico_bytes(render())
    with open(out, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (out, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
