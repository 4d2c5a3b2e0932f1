"""The explorer list's thumbnails (bench/bench_listthumbs.cpp): the list with its worker beside the bare
thumbnail loop (goal within 1.05), and that loop beside Pillow's open, draft and thumbnail loop over the
same 500 files (goal within 1.5)."""

import io

from PIL import Image

FOLDER = "thumbs500"
COUNT = 250  # of each kind


def pictures(ctx):
    """Five 1600x1200 photos as JPEG and five 1600x1080 screens as PNG, each saved as 50 files."""
    (ctx.folder / FOLDER).mkdir(exist_ok=True)
    encoded = {}

    def encode(kind, index):
        if (kind, index) not in encoded:
            buffer = io.BytesIO()
            if kind == "jpg":
                left, top = index * 400, index * 150
                ctx.photo_4k.crop((left, top, left + 1600, top + 1200)).save(buffer, "JPEG", quality=90)
            else:
                left = index * 64
                ctx.screen_1080.crop((left, 0, left + 1600, 1080)).save(buffer, "PNG")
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
    return [
        Row("list thumbnails / bare thumbnail loop, 500 pictures (goal 1.05)", "ListThumbnails/500/process_time",
            "ThumbnailLoop/500/process_time"),
        Row("thumbnail loop, 500 pictures, against Pillow draft+thumbnail (goal 1.5)", "ThumbnailLoop/500/process_time",
            pillow_loop),
    ]
