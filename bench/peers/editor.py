"""The editor's undo step (bench/bench_editor.cpp): a negative with its undo step beside the negative
alone (target at most 1.1), and dropping the oldest step on a large picture beside a small one (the
same time: only pointers move)."""


def rows(ctx):
    return [
        Row("negative + undo step / negative alone, 3840x2160", "EditorUndo/NegativeWithUndoStep",
            "EditorUndo/NegativeAlone"),
        Row("drop oldest undo step, 3840x2160 / 64x48", "EditorUndo/DropStep/3840/2160", "EditorUndo/DropStep/64/48"),
    ]
