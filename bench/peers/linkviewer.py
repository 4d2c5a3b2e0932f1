"""The link viewer's re-activation of an unchanged 500-record database (bench/bench_linkviewer.cpp) beside
the floor of one stat() of every picture: a re-activation checks the files and takes every cell from
its cache, so it decodes nothing (counter "decoded" 0). Target ours / floor: under 2.
"""


def rows(ctx):
    return [
        Row("link viewer re-activation, 500 records", "BM_LinkReactivate", "BM_LinkStatFloor"),  # noqa: F821
    ]
