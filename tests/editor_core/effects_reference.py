# The effects dialog's rules written afresh with numpy, as a test oracle for the C++ routines.
#
# Usage: effects_reference.py JOBS OUTDIR
# Each line of JOBS: name effect submode position intensity picture width height
# where picture is a file of width * height * 3 bytes (blue, green, red; top row first). The result of
# the effect at that position is written to OUTDIR/name in the same layout.
import math
import sys

import numpy as np

F = np.float32


def tdiv(a, b):
    """Integer division truncating toward zero (b > 0)."""
    q = np.abs(a) // b
    return np.where(a < 0, -q, q)


def clamp(a):
    return np.clip(a, 0, 255)


def darken(c, a):
    return clamp(c - tdiv(c * a, 255))


def lighten(c, a):
    return clamp(c + tdiv((255 - c) * a, 255))


def contrast(c, a):
    d = tdiv(np.abs(c - 127) * a, 255)
    return clamp(np.where(c < 128, c - d, c + d))


def saturation(c, a):
    g = c.sum(axis=2, keepdims=True) // 3
    return clamp(g + tdiv((c - g) * a, 255))


def mosaic(c, a):
    s = max(a, 1)
    h, w = c.shape[:2]
    ys = (np.arange(h) // s) * s
    xs = (np.arange(w) // s) * s
    return c[ys][:, xs]


def fisheye(s, amount):
    h, w = s.shape[:2]
    xmid, ymid, radius = F(w) / F(2), F(h) / F(2), F(w) * amount
    y, x = np.mgrid[0:h, 0:w]
    dx, dy = x.astype(F) - xmid, y.astype(F) - ymid
    r = np.sqrt(dx * dx + dy * dy)
    centre = r == 0
    r = np.where(r == radius, r - F(0.01), r)
    with np.errstate(all="ignore"):
        rn = (F(1) / (F(1) - r / radius) - F(1)) * (radius / F(2))
        sx = np.where(centre, xmid, dx * rn / r + xmid)
        sy = np.where(centre, ymid, dy * rn / r + ymid)
    far = F(2.0**62)
    sx = np.clip(np.nan_to_num(sx, nan=0.0, posinf=far, neginf=-far), -far, far).astype(F)
    sy = np.clip(np.nan_to_num(sy, nan=0.0, posinf=far, neginf=-far), -far, far).astype(F)

    def axis(v, n):
        t = np.trunc(v).astype(np.int64)
        tf = t.astype(F)
        w1 = np.where(v >= 0, v - tf, F(1) - (tf - v)).astype(F)
        w0 = np.where(v >= 0, F(1) - (v - tf), tf - v).astype(F)
        i0 = np.where(t < 0, n - 1 - ((-t) % n), np.where(t > n - 1, t % n, t))
        i1 = np.where(i0 + 1 >= n, n - i0 - 1, i0 + 1)
        return (i0, i1), (w0, w1)

    cols, wx = axis(sx, w)
    rows, wy = axis(sy, h)
    acc = np.zeros((h, w, 3), dtype=F)
    for i in range(2):
        for j in range(2):
            sample = s[rows[j], cols[i]].astype(F)
            acc = acc + sample * wx[i][..., None] * wy[j][..., None]
    return clamp(np.rint(acc)).astype(np.int64)


def split_blur(c, a):
    """In place, rows top to bottom; a row that reads itself goes pixel by pixel, left to right."""
    if a <= 0:
        return c
    c = c.copy()
    h, w = c.shape[:2]
    x = np.arange(w)
    left = np.where(x - a < 0, x, x - a)
    right = np.where(x + a >= w, np.minimum(w - x, w - 1), x + a)
    for y in range(h):
        up = y if y - a < 0 else y - a
        lo = min(h - y, h - 1) if y + a >= h else y + a
        if up != y and lo != y:
            c[y] = (c[up, left] + c[lo, left] + c[up, right] + c[lo, right]) >> 2
        else:
            for px in range(w):
                c[y, px] = (c[up, left[px]] + c[lo, left[px]] + c[up, right[px]] + c[lo, right[px]]) >> 2
    return c


def band(c, channel, low, high):
    c = c.copy()
    v = c[..., channel]
    c[..., channel] = np.where((low < v) & (v < high), 255, 0)
    return c


def stretch_into(dst, y, left, right, src_row):
    """Nearest stretch of SRC_ROW into columns LEFT .. RIGHT-1 of row Y: centre sampling."""
    n = right - left
    if n <= 0 or len(src_row) == 0:
        return
    i = np.arange(n)
    dst[y, left:right] = src_row[((2 * i + 1) * len(src_row)) // (2 * n)]


def squeeze(s, mode, a):
    h, w = s.shape[:2]
    d = np.zeros_like(s)
    a = min(a, w // 2)
    half = w // 2
    for y in range(h):
        t = y / (h - 1) if h > 1 else 0.0
        if mode == 7:
            lr = (a, w - a)
        elif mode == 8:
            k = round((h - 1 - y) / h * a)
            lr = (k, w - k)
        elif mode == 9:
            k = round(y / h * a)
            lr = (k, w - k)
        elif mode == 10:
            k = round(abs(math.cos(t * math.pi)) * a)
            lr = (k, w - k)
        elif mode == 11:
            k = round(abs(math.sin(t * math.pi)) * a)
            lr = (k, w - k)
        elif mode == 12:
            k = round(abs(math.sin(t * math.pi)) * a)
            lr = (half - k, half + k)
        else:
            k = round(abs(math.sin(2 * t * math.pi)) * a)
            lr = (half - k, half + k)
        stretch_into(d, y, lr[0], lr[1], s[y])
    return d


def split(s, mode, a):
    h, w = s.shape[:2]
    if a == 0:
        return s.copy()
    d = np.zeros_like(s)
    half = w // 2
    a = min(a, half)
    f = math.sin if mode == 14 else math.cos
    for y in range(h):
        k = round(abs(f((y / (h - 1) if h > 1 else 0.0) * math.pi)) * a)
        stretch_into(d, y, 0, k, s[y, :half])
        stretch_into(d, y, w - 1 - k, w - 1, s[y, half:2 * half])
    return d


def ripple_tooth(c, a):
    c = c.copy()
    h, w = c.shape[:2]
    m = min(h // 2, a)
    x = np.arange(w)
    for y in range(h - 1 - m, -1, -1):
        c[y + x % (m + 1), x] = c[y, x].copy()
    return c


def tiles(c, a, overlap):
    h, w = c.shape[:2]
    t = min(w // 2, h // 2, a)
    if t < 1:
        return c
    i = np.arange(t)
    tile = c[(2 * i + 1) * h // (2 * t)][:, (2 * i + 1) * w // (2 * t)]
    step = round(2 * t / 3) if overlap else t
    c = c.copy()
    for ty in range(0, h, step):
        for tx in range(0, w, step):
            part = c[ty:ty + t, tx:tx + t]
            part[...] = tile[:part.shape[0], :part.shape[1]]
    return c


def posterize(c, level):
    return np.minimum(255, np.round(c / level).astype(np.int64) * level)


def solarize(c, threshold):
    mean = c.sum(axis=2, keepdims=True) // 3
    return np.where(mean > threshold, 255 - c, c)


def apply(effect, sub, p, intensity, c):
    if effect == "Brightness":
        return darken(c, (50 - p) * 5) if p <= 50 else lighten(c, (p - 50) * 5)
    if effect == "Contrast":
        return contrast(c, (p - 50) * 5)
    if effect == "Saturation":
        return saturation(c, p * 15)
    if effect == "Mosaic":
        return mosaic(c, p)
    if effect == "FishEye":
        return fisheye(c, F(p + 71) / F(100))
    if effect == "SplitBlur":
        return split_blur(c, p)
    if effect == "Gaussian":
        for _ in range(round(p / 2) + 1):
            c = split_blur(c, 2)
        return c
    if effect in ("Blue", "Green", "Red"):
        return band(c, ("Blue", "Green", "Red").index(effect), intensity, p)
    if effect == "Squeeze":
        return squeeze(c, sub + 6, 2 * p + 1 if sub >= 6 else p)
    if effect == "Split":
        return split(c, 14 if sub == 1 else 15, 4 * p + 1)
    if effect == "RippleTooth":
        return ripple_tooth(c, p)
    if effect == "TileNormal":
        return tiles(c, p + 10, False)
    if effect == "TileOverlap":
        return tiles(c, p + 10, True)
    if effect == "Posterize":
        return posterize(c, p + 1)
    if effect == "Solarize":
        return solarize(c, p + 1)
    raise SystemExit("unknown effect " + effect)


def main():
    jobs, outdir = sys.argv[1], sys.argv[2]
    pictures = {}
    for line in open(jobs):
        name, effect, sub, p, intensity, picture, w, h = line.split()
        w, h = int(w), int(h)
        if picture not in pictures:
            raw = np.fromfile(picture, dtype=np.uint8)
            pictures[picture] = raw.reshape(h, w, 3).astype(np.int64)
        out = apply(effect, int(sub), int(p), int(intensity), pictures[picture])
        out.astype(np.uint8).tofile(outdir + "/" + name)


main()
