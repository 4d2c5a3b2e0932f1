# Reference results for the fast-bitmap resizers and effects, written straight from their descriptions
# in integer arithmetic (and long double where the routines use extended precision), without any of the
# shortcuts the C++ code takes. Reads a manifest of cases, one per line:
#   name op sw sh sbw dw dh dbw n [parameters...]
# with name.src (source rows) and name.dst (destination rows before the call) beside it, and writes
# name.out (destination rows after the call).
import sys
import numpy as np

L = np.longdouble
PI = np.arctan(L(1)) * 4


def pixels(raw, w, h, bw, n):
    return raw.reshape(h, bw)[:, : w * n].reshape(h, w, n)


def fold(v, n):
    v = np.asarray(v, dtype=np.int64)
    neg = n - 1 - ((-v) % n)
    return np.where(v < 0, neg, np.where(v >= n, v % n, v))


def resize(src, dst):
    sh, sw = src.shape[:2]
    dh, dw = dst.shape[:2]
    xs = (np.arange(dw, dtype=np.int64) * ((sw << 16) // dw)) >> 16
    ys = (np.arange(dh, dtype=np.int64) * ((sh << 16) // dh)) >> 16
    dst[:] = src[ys][:, xs]


def bilinear(src, dst, channels):
    sh, sw = src.shape[:2]
    dh, dw = dst.shape[:2]
    if sw == 1:
        return resize(src, dst)
    xacc = np.arange(dw, dtype=np.int64) * (((sw - 1) << 15) // dw)
    yacc = np.arange(dh, dtype=np.int64) * (((sh - 1) << 15) // dh)
    sx, fx = xacc >> 15, xacc & 32767
    for y in range(dh):
        sy, fy = int(yacc[y] >> 15), int(yacc[y] & 32767)
        sy1 = sy + 1 if sy + 1 < sh else sy
        wtr = (fx * (32768 - fy)) >> 15
        wtl = (32768 - fy) - wtr
        wbr = (fx * fy) >> 15
        wbl = fy - wbr
        for c in range(channels):
            tl = src[sy, sx, c].astype(np.int64)
            tr = src[sy, sx + 1, c].astype(np.int64)
            bl = src[sy1, sx, c].astype(np.int64)
            br = src[sy1, sx + 1, c].astype(np.int64)
            dst[y, :, c] = (tl * wtl + tr * wtr + bl * wbl + br * wbr) >> 15


def rotate(src, dst, cx, angle, cy, wrap):
    sh, sw = src.shape[:2]
    dh, dw = dst.shape[:2]
    theta = -L(angle) * PI / L(180)
    s, c = np.sin(theta), np.cos(theta)
    sf, cf = int(np.rint(s * L(65536))), int(np.rint(c * L(65536)))
    offx, offy = L(dw - sw) / L(2), L(dh - sh) / L(2)
    lcx, lcy = L(cx), L(cy)
    x = np.arange(dw, dtype=np.int64)
    for y in range(dh):
        ly = L(y)
        xs0 = int(np.rint((-lcx * c + lcx - (ly - lcy) * s - offx) * L(65536)))
        ys0 = int(np.rint((-lcx * s + lcy + (ly - lcy) * c - offy) * L(65536)))
        xs = xs0 + x * cf
        ys = ys0 + x * sf
        sx, sy = xs >> 16, ys >> 16
        if wrap:
            sx = np.where(xs < 0, sw - 1 - (((-xs) >> 16) % sw), np.where(sx > sw - 1, sx % sw, sx))
            sy = np.where(ys < 0, sh - 1 - (((-ys) >> 16) % sh), np.where(sy > sh - 1, sy % sh, sy))
            dst[y] = src[sy, sx]
        else:
            inside = (sx >= 0) & (sx < sw) & (sy >= 0) & (sy < sh)
            dst[y, inside] = src[sy[inside], sx[inside]]


def wave(src, dst, X, Y, Z, wrap):
    sh, sw = src.shape[:2]
    dh, dw = dst.shape[:2]
    xt = np.array([int(np.rint(np.sin(L(i) / L(X)) * L(Z))) for i in range(dw)], dtype=np.int64)
    yt = np.array([int(np.rint(np.sin(L(j) / L(Y)) * L(Z))) for j in range(dh)], dtype=np.int64)
    # Column by column, as described: the source row starts at XT[x] and advances with each row.
    for x in range(dw):
        row = int(fold(xt[x], sh)) if wrap else int(xt[x])
        for y in range(dh):
            col = x + int(yt[y])
            if wrap:
                dst[y, x] = src[row, int(fold(col, sw))]
                row = 0 if row == sh - 1 else row + 1
                continue
            if row >= sh:
                break
            if row >= 0 and 0 <= col < sw:
                dst[y, x] = src[row, col]
            row += 1


def blur(img, r, channels, masks):
    h, w = img.shape[:2]
    r = abs(r)
    for y in range(h):
        y0, y1 = max(y - r, 0), min(y + r, h - 1)
        for x in range(w):
            x0, x1 = max(x - r, 0), min(x + r, w - 1)
            corners = [img[y0, x0], img[y0, x1], img[y1, x0], img[y1, x1]]
            if masks:
                p = [int(q[0]) | int(q[1]) << 8 for q in corners]
                out = 0
                for m in masks:
                    shift = (m & -m).bit_length() - 1
                    out |= ((sum((v & m) >> shift for v in p) >> 2) << shift) & m
                img[y, x, 0], img[y, x, 1] = out & 255, out >> 8
            else:
                for c in range(channels):
                    img[y, x, c] = sum(int(q[c]) for q in corners) >> 2


def main():
    folder = sys.argv[1]
    for line in open(folder + "/manifest.txt"):
        f = line.split()
        if not f:
            continue
        name, op = f[0], f[1]
        sw, sh, sbw, dw, dh, dbw, n = map(int, f[2:9])
        p = f[9:]
        src_raw = np.fromfile(f"{folder}/{name}.src", dtype=np.uint8)
        dst_raw = np.fromfile(f"{folder}/{name}.dst", dtype=np.uint8)
        src = pixels(src_raw, sw, sh, sbw, n)
        dst = pixels(dst_raw, dw, dh, dbw, n)
        if op in ("resize", "bilinear") and (sw, sh) == (dw, dh):
            dst_raw[:] = src_raw
        elif op == "resize":
            resize(src, dst)
        elif op == "bilinear":
            bilinear(src, dst, int(p[0]))
        elif op in ("rotateclip", "rotatewrap"):
            rotate(src, dst, int(p[0]), float(p[1]), int(p[2]), op == "rotatewrap")
        elif op in ("waveclip", "wavewrap"):
            wave(src, dst, float(p[0]), float(p[1]), float(p[2]), op == "wavewrap")
        elif op == "blur":
            masks = [int(m) for m in p[2:]]
            blur(dst, int(p[0]), int(p[1]), masks)
        dst_raw.tofile(f"{folder}/{name}.out")


main()
