"""The explorer list's thumbnails (bench/bench_listthumbs.cpp): the list with its worker beside the bare
thumbnail loop (goal within 1.05), and that loop beside Pillow's open, draft and thumbnail loop over the
same 500 files (goal within 1.5)."""

import io

from PIL import Image

FOLDER = "thumbs500"
COUNT = 250  # of each kind


def pictures(ctx):
    """Five 1600x1200 photos as JPEG and five 1600x1080 screens as PNG, each saved as 50 files (sizes
    and places divided as the context's pictures are, in a quick run)."""
    (ctx.folder / FOLDER).mkdir(exist_ok=True)
    encoded = {}

    def box(left, top, width, height):
        return tuple(v // ctx.divisor for v in (left, top, left + width, top + height))

    def encode(kind, index):
        if (kind, index) not in encoded:
            buffer = io.BytesIO()
            if kind == "jpg":
                ctx.photo_4k.crop(box(index * 400, index * 150, 1600, 1200)).save(buffer, "JPEG", quality=90)
            else:
                ctx.screen_1080.crop(box(index * 64, 0, 1600, 1080)).save(buffer, "PNG")
            encoded[(kind, index)] = buffer.getvalue()
        return encoded[(kind, index)]

    paths = []
    for kind in ("jpg", "png"):
        for n in range(COUNT):
            def write(path, kind=kind, n=n):
                with open(path, "wb") as out:
                    out.write(encode(kind, n % 5))
            paths.append(ctx.add_input("%s/%s%03d.%s" % (FOLDER, kind[0], n, kind), write))
    return paths


def rows(ctx):
    paths = pictures(ctx)

    def pillow_loop():
        # What the thumbnail maker does: open, decode reduced where the format can, fit into the box
        # inside the 60x80 frame.
        for path in paths:
            with Image.open(path) as image:
                image.draft("RGB", (58, 78))
                image.thumbnail((58, 78))

    # Both benchmarks count the process's CPU time, which Google Benchmark marks in their names.
    return shrink_rows(ctx) + [
        Row("list thumbnails / bare thumbnail loop, 500 pictures (goal 1.05)", "ListThumbnails/500/process_time",
            "ThumbnailLoop/500/process_time"),
        Row("thumbnail loop, 500 pictures, against Pillow draft+thumbnail (goal 1.5)", "ThumbnailLoop/500/process_time",
            pillow_loop),
    ]


def shrink_rows(ctx):
    """The thumbnails' Hermite shrink alone (bench_resample.cpp) beside Pillow's shrink of the same reach
    (Hamming, support 1: as many taps per pixel) of the same 1920x1080 input, both on one thread; and the
    two users of that shrink beside their floors (bench_thumbfill.cpp, bench_print.cpp; goal 1.5 each).
    Those run the filler's pool of threads: measure them with --clock real."""
    screen = ctx.screen_1080
    return [
        Row("thumb shrink Hermite 1920x1080 to 120x90, against Pillow Hamming", "BM_ThumbShrink/120/90",
            lambda: screen.resize((120, 90), Image.HAMMING)),
        Row("thumb shrink Hermite 1920x1080 to 160x120, against Pillow Hamming", "BM_ThumbShrink/160/120",
            lambda: screen.resize((160, 120), Image.HAMMING)),
        Row("thumbnail fill BMP, 200 captures / its floor (goal 1.5)", "BM_ThumbFill/0/real_time",
            "BM_ThumbFillFloor/0/real_time"),
        Row("print thumbnail sheet, 200 captures / its floor (goal 1.5)", "BM_PrintThumbnailSheet/real_time",
            "BM_PrintThumbnailSheetFloor/real_time"),
    ]
