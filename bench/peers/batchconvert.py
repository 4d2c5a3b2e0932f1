"""Batch conversion (bench/bench_batchconvert.cpp): 100 JPEG pictures of 1600x1200 converted to PNG through
the batch window beside the library's bare load-and-save loop over the same files (target at most 1.1)."""


def rows(ctx):
    return [
        Row("batch window / bare load and save loop, 100 JPEG 1600x1200 to PNG", "BatchConvert/Window/iterations:2",
            "BatchConvert/BareLoop/iterations:2"),
    ]
