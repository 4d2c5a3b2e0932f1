"""The image library's codecs and transforms (bench/bench_library.cpp) beside Pillow's same calls."""

import io

from PIL import Image, ImageFilter

INPUTS = {"photo_4k": "3840x2160 photo", "screen_1080": "1920x1080 screenshot"}

# Our format name, the input files' extension, Pillow's format name and its save options.
FORMATS = [
    ("BMP", "bmp", "BMP", {}),
    ("TIFF", "tif", "TIFF", {}),  # no compression
    ("PCX", "pcx", "PCX", {}),
    ("TGA", "tga", "TGA", {}),
    ("JPEG", "jpg", "JPEG", {"quality": 90}),
    ("PNG", "png", "PNG", {}),  # zlib level 6, not interlaced
    ("GIF", "gif", "GIF", {}),
]


def decode(data):
    return lambda: Image.open(io.BytesIO(data)).load()


def encode(image, format, options):
    return lambda: image.save(io.BytesIO(), format, **options)


def rows(ctx):
    result = []
    for input, label in INPUTS.items():
        picture = ctx.picture(input)
        for ours, extension, pillow, options in FORMATS:
            data = ctx.bytes("%s.%s" % (input, extension))
            result.append(Row("%s decode, %s" % (ours, label), "Decode/%s/%s" % (ours, input), decode(data)))
        for ours, extension, pillow, options in FORMATS:
            if ours == "GIF":
                continue
            result.append(Row("%s encode, %s" % (ours, label), "Encode/%s/%s" % (ours, input),
                              encode(picture, pillow, options)))
        result.append(Row("GIF save Web-safe, %s" % label, "GifSave/WebSafe/" + input,
                          lambda p=picture: p.convert("P", palette=Image.WEB, dither=Image.NONE)
                          .save(io.BytesIO(), "GIF")))
        result.append(Row("GIF save octree, %s" % label, "GifSave/Octree/" + input,
                          lambda p=picture: p.quantize(256, Image.FASTOCTREE).save(io.BytesIO(), "GIF")))

    screen = ctx.screen_1080
    # Our clockwise rotations are Pillow's counter-clockwise transpositions the other way round.
    for angle, method in ((90, Image.ROTATE_270), (180, Image.ROTATE_180), (270, Image.ROTATE_90)):
        result.append(Row("rotate %d, 1920x1080" % angle, "Transform/Rotate%d" % angle,
                          lambda m=method: screen.transpose(m)))
    result.append(Row("rotate 30, 1920x1080", "Transform/Rotate30",
                      lambda: screen.rotate(-30, Image.NEAREST, expand=True, fillcolor="white")))
    result.append(Row("flip horizontal, 1920x1080", "Transform/FlipHorizontal",
                      lambda: screen.transpose(Image.FLIP_LEFT_RIGHT)))
    result.append(Row("flip vertical, 1920x1080", "Transform/FlipVertical",
                      lambda: screen.transpose(Image.FLIP_TOP_BOTTOM)))
    result.append(Row("grey, 1920x1080", "Transform/Grey", lambda: screen.convert("L")))
    for name, kernel in (("Sharpen", ImageFilter.SHARPEN), ("Smooth", ImageFilter.SMOOTH),
                         ("Emboss", ImageFilter.EMBOSS)):
        result.append(Row("%s, 1920x1080" % name.lower(), "Transform/" + name,
                          lambda k=kernel: screen.filter(k)))

    # Beside a bare loop over the same C library (bench_floors.cpp): the difference is our own copying.
    for input, label in INPUTS.items():
        for codec, kind in (("JPEG", "decode"), ("JPEG", "encode"), ("TIFF", "decode"), ("TIFF", "encode"),
                            ("PNG", "decode"), ("PNG", "encode")):
            result.append(Row("%s %s, %s, against bare lib%s" % (codec, kind, label, codec.lower()),
                              "%s/%s/%s" % (kind.capitalize(), codec, input),
                              "Floor/%s/%s/%s" % (codec, kind, input)))
            if codec == "JPEG" and kind == "decode":  # that floor keeps its output; this one makes it per call
                result.append(Row("%s %s, %s, against bare libjpeg making its output per call" % (codec, kind, label),
                                  "%s/%s/%s" % (kind.capitalize(), codec, input),
                                  "Floor/%s/%s_new/%s" % (codec, kind, input)))
            if codec == "TIFF":  # the TIFF floors make their output per call; these keep it between calls
                result.append(Row("%s %s, %s, against bare libtiff keeping its output" % (codec, kind, label),
                                  "%s/%s/%s" % (kind.capitalize(), codec, input),
                                  "Floor/%s/%s_kept/%s" % (codec, kind, input)))

    photo = ctx.photo_4k
    result.append(Row("resize Lanczos3 4K to 960x540", "Resize/Lanczos3/down",
                      lambda: photo.resize((960, 540), Image.LANCZOS)))
    result.append(Row("resize Lanczos3 4K up 1.5x", "Resize/Lanczos3/up",
                      lambda: photo.resize((5760, 3240), Image.LANCZOS)))
    return result
