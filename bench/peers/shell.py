"""The explorer list view over a folder of 10,000 files (bench/bench_explorerlist.cpp) beside its floor:
opendir/readdir, a statx of each entry and a sort of the names by the view's collation keys, measured in
the same run. Goals, ours / floor: FillView 2, FillView with the first painted screen of the report
style 3, a refresh of the unchanged folder 2. GNU "ls -l" of the same folder is printed beside FillView
as the peer. The view reads the disk and paints, so run these rows with --clock real."""


def rows(ctx):
    floor = "BM_ExplorerFloor/real_time"
    return [
        Row("explorer FillView (goal 2), 10000 files", "BM_ExplorerFillView/real_time", floor),  # noqa: F821
        Row("explorer FillView + first screen (goal 3), 10000 files",  # noqa: F821
            "BM_ExplorerFirstScreen/real_time", floor),
        Row("explorer RefreshView unchanged (goal 2), 10000 files", "BM_ExplorerRefresh/real_time", floor),  # noqa: F821
        Row("explorer FillView beside GNU ls -l, 10000 files", "BM_ExplorerFillView/real_time",  # noqa: F821
            "BM_LsPeer/real_time"),
    ]
