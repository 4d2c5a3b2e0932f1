"""The effects dialog's preview steps (bench/bench_effects.cpp) beside Pillow calls of the same size.

No Pillow call computes these effects; each row's peer is the Pillow call of like work on the same
1920x1080 screenshot: a per-byte table (Image.point with a 768-entry table) for the colour rules, a gather
of equal size (rotate 30 degrees, nearest) for the moving effects, the bilinear rotation for the fisheye
and a 3x3 box blur for one split-blur pass. Targets for ours / peer: the brightness, contrast and
posterize tables 1.5, saturation, solarize and the colour bands 3, the noises 5, the gathers 1.5, the
fisheye 1.0, split blur 0.5.
"""

from PIL import Image, ImageFilter

# Our benchmark, the peer kind, the target ratio.
STEPS = [
    ("Brightness/80", "point", 1.5),
    ("Contrast/80", "point", 1.5),
    ("Posterize/30", "point", 1.5),
    ("Saturation/80", "point", 3),
    ("Solarize/50", "point", 3),
    ("Red/60", "point", 3),
    ("ColorNoise/50", "point", 5),
    ("MonoNoise/50", "point", 5),
    ("Mosaic/10", "gather", 1.5),
    ("RippleTooth/20", "gather", 1.5),
    ("RippleRandom/20", "gather", 1.5),
    ("Squeeze/4/50", "gather", 1.5),
    ("Split/1/50", "gather", 1.5),
    ("TileNormal/50", "gather", 1.5),
    ("TileOverlap/50", "gather", 1.5),
    ("FishEye/50", "bilinear", 1.0),
    ("SplitBlur/10", "box", 0.5),
]


def rows(ctx):
    screen = ctx.screen_1080
    table = [(i * 7) % 256 for i in range(256)] * 3
    peers = {
        "point": lambda: screen.point(table),
        "gather": lambda: screen.rotate(30, Image.NEAREST),
        "bilinear": lambda: screen.rotate(30, Image.BILINEAR),
        "box": lambda: screen.filter(ImageFilter.BoxBlur(1)),
    }
    return [Row("effect %s (target %s), 1920x1080" % (name, target), "Effects/" + name, peers[kind])
            for name, kind, target in STEPS]
