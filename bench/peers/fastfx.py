"""The editor's fast-bitmap work (bench/bench_fastfx.cpp) beside Pillow's calls of the same size.

No peer computes this wave or samples as the fast resizers do; the rows compare work of equal size: a
rotation and the wave each gather every pixel of a 1920x1080 picture once, as Pillow's nearest rotation
does, the blur against Pillow's radius-1 box blur, the resizers against Pillow's resize."""

import io

from PIL import Image, ImageFilter


def rows(ctx):
    screen = ctx.screen_1080
    data = ctx.bytes("screen_1080.bmp")
    result = [
        Row("fast rotate clip 30, 1920x1080", "FastFX/RotateClip30", lambda: screen.rotate(30, Image.NEAREST)),
        Row("fast wave wrap, 1920x1080", "FastFX/WaveWrap", lambda: screen.rotate(30, Image.NEAREST)),
        Row("fast blur, 1920x1080", "FastFX/Blur", lambda: screen.filter(ImageFilter.BoxBlur(1))),
    ]
    for w, h in ((2880, 1620), (960, 540)):
        size = "%dx%d" % (w, h)
        result.append(Row("FastResize to " + size, "FastFX/FastResize/" + size,
                          lambda s=(w, h): screen.resize(s, Image.NEAREST)))
        result.append(Row("FastBilinear to " + size, "FastFX/FastBilinear/" + size,
                          lambda s=(w, h): screen.resize(s, Image.BILINEAR)))
    result.append(Row("fast BMP load, 1920x1080", "FastFX/BmpLoad",
                      lambda: Image.open(io.BytesIO(data)).load()))
    result.append(Row("fast BMP save, 1920x1080", "FastFX/BmpSave",
                      lambda: screen.save(io.BytesIO(), "BMP")))
    return result
