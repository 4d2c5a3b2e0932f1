"""The PNG writer on every processor (bench/bench_library.cpp, PngSave/...) beside Pillow's save at the same
zlib level and beside its own one-band path. Wall time: run these rows with --clock real and no --cpu."""

import io

INPUTS = {"screen_1080": "1920x1080 screenshot", "photo_4k": "3840x2160 photo"}


def rows(ctx):
    result = []
    for input, label in INPUTS.items():
        picture = ctx.picture(input)
        # Pillow writes no interlaced PNG: both of our rows stand beside its one way of writing.
        pillow = lambda p=picture: p.save(io.BytesIO(), "PNG", compress_level=5)
        goal = " (goal 0.25x)" if input == "screen_1080" else ""
        for layout in ("plain", "interlaced"):
            ours = "PngSave/%s/%s/all/real_time" % (input, layout)
            one_band = "PngSave/%s/%s/one_band/real_time" % (input, layout)
            result.append(Row("PNG save all processors, %s, %s, against Pillow level 5%s" % (layout, label, goal),
                              ours, pillow))
            result.append(Row("PNG save all processors, %s, %s, against one band" % (layout, label),
                              ours, one_band))
            result.append(Row("PNG save one band, %s, %s, against Pillow level 5" % (layout, label),
                              one_band, pillow))
    return result
