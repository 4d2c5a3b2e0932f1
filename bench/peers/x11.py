"""The X11 layer's whole-screen grabs (bench/bench_x11.cpp, on a private 1920x1080x24 Xvfb) beside the
floor of copying the 8 MB frame once in memory. The X server does part of the work, so run these rows
with --clock real. Target ours / floor: under 16 for the MIT-SHM grab (about 10 ms on this machine);
the plain GetImage grab is the fallback and only reported.
"""


def rows(ctx):
    return [
        Row("screen grab MIT-SHM, 1920x1080", "BM_ScreenGrab/1/real_time", "BM_FrameCopy8MB/real_time"),  # noqa: F821
        Row("screen grab GetImage, 1920x1080", "BM_ScreenGrab/0/real_time", "BM_FrameCopy8MB/real_time"),  # noqa: F821
    ]
