#!/usr/bin/python3
"""Runs our benchmarks beside the same work done by a peer, and prints a table of medians and ratios.

The runner first writes deterministic shared inputs with Pillow (a 3840x2160 photo-like picture and a
1920x1080 screenshot-like one, each saved in every format the rows need), then points our benchmark
program at them through QUOREL_BENCH_INPUTS, so both sides decode the same bytes and transform the same
pixels.

Rows come from every module bench/peers/*.py: each defines rows(ctx) returning a list of
Row(name, ours, peer), where `ours` is the exact Google Benchmark name in quorel_bench and `peer` is
either a zero-argument callable doing the peer's one call on the same input, or the name of another
quorel_bench benchmark (a floor: a bare loop over the same C library).

Both sides run on one thread. Each round measures every row's two sides one after the other, for about
the same time; the table shows the median over the rounds of each side's mean time per call, and the
ratio ours / peer (below 1 means we are faster).

    bench/peer_runner.py [--bench build/bin/quorel_bench] [--inputs build/bench-inputs]
                         [--rounds 5] [--min-time 0.3] [--rows REGEX] [--cpu N] [--markdown]
                         [--list] [--quick]

--quick runs every row once for the least time (one call a side, after the peer's warm-up call), on
pictures an eighth of the size (in their own folder, build/bench-inputs-quick by default), with one file
for the batch rows and one record for the link viewer's: it shows that every row still runs (the test
script runs it so), and its figures mean nothing. The runner ends with status 1 when a row's side failed.
"""

import argparse
import dataclasses
import gc
import importlib.util
import io
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Union

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

# Changing how the inputs are made changes this; inputs written by another version are made again.
INPUTS_VERSION = "1"


@dataclasses.dataclass
class Row:
    name: str  # the table label
    ours: str  # the benchmark's name in quorel_bench
    peer: Union[Callable[[], object], str]  # one peer call, or a floor benchmark's name in quorel_bench


# ---- the inputs ----


def make_photo(width, height, seed):
    """A photo-like picture: smooth gradients, soft blobs of colour and fine noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u, v = x / width, y / height
    rgb = np.empty((height, width, 3), np.float32)
    rgb[..., 0] = 60 + 120 * u + 40 * v
    rgb[..., 1] = 80 + 60 * np.sin(3.1 * u + 1.7 * v)
    rgb[..., 2] = 150 - 90 * v + 30 * np.cos(5.3 * u)
    for _ in range(24):
        cx, cy = rng.uniform(0, 1, 2)
        radius = rng.uniform(0.04, 0.25)
        colour = rng.uniform(-90, 90, 3).astype(np.float32)
        weight = np.exp(-((u - cx) ** 2 * (width / height) ** 2 + (v - cy) ** 2) / (2 * radius * radius))
        rgb += weight[..., None] * colour
    rgb += rng.normal(0, 6, rgb.shape).astype(np.float32)
    return Image.fromarray(np.clip(rgb + 0.5, 0, 255).astype(np.uint8), "RGB")


def make_screen(width, height, seed):
    """A screenshot-like picture: a desktop gradient, windows with title bars, flat panels and text."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    desktop = np.empty((height, width, 3), np.uint8)
    desktop[..., 0] = 20 + 40 * y // height
    desktop[..., 1] = 60 + 80 * y // height
    desktop[..., 2] = 120 + 100 * x // width
    image = Image.fromarray(desktop, "RGB")
    draw = ImageDraw.Draw(image)
    font = ImageFont.load_default()
    words = ["File", "Edit", "View", "capture", "window", "region", "saved", "pic12.png", "settings",
             "Print", "Quorel", "thumbnail", "folder", "12:45", "1920x1080", "OK", "Cancel"]
    for index in range(6):
        left = int(rng.integers(0, width * 2 // 3))
        top = int(rng.integers(0, height * 2 // 3))
        right = min(width - 1, left + int(rng.integers(width // 4, width // 2)))
        bottom = min(height - 1, top + int(rng.integers(height // 4, height // 2)))
        draw.rectangle([left, top, right, bottom], fill=(236, 236, 236), outline=(90, 90, 90))
        draw.rectangle([left + 1, top + 1, right - 1, top + 24], fill=(40 + 30 * index, 90, 200))
        draw.text((left + 8, top + 6), "Window %d" % index, fill=(255, 255, 255), font=font)
        panel = (left + 10, top + 34, (left + right) // 2, bottom - 10)
        draw.rectangle(panel, fill=(255, 255, 255), outline=(160, 160, 160))
        for line, ty in enumerate(range(top + 40, bottom - 20, 14)):
            text = " ".join(words[(line * 7 + index + k) % len(words)] for k in range(12))
            draw.text((left + 14, ty), text, fill=(20, 20, 20), font=font)
        draw.rectangle([(left + right) // 2 + 10, top + 34, right - 10, top + 60], fill=(210, 220, 240))
    return image


# Each picture's maker, full size and seed.
PICTURES = {"photo_4k": (make_photo, 3840, 2160, 1), "screen_1080": (make_screen, 1920, 1080, 2)}
# The quick run's pictures are this many times smaller on each side.
QUICK_DIVISOR = 8


def save_formats(image, base):
    """Each picture in every format the rows decode; GIF through Pillow's own 256-colour reduction."""
    yield base + ".png", lambda path: image.save(path, "PNG")
    yield base + ".bmp", lambda path: image.save(path, "BMP")
    yield base + ".tif", lambda path: image.save(path, "TIFF")
    yield base + ".jpg", lambda path: image.save(path, "JPEG", quality=90)
    yield base + ".pcx", lambda path: image.save(path, "PCX")
    yield base + ".tga", lambda path: image.save(path, "TGA")
    yield base + ".gif", lambda path: image.convert("P", palette=Image.ADAPTIVE, colors=256).save(path, "GIF")


class Context:
    """What peer modules receive: the input folder, the pictures, and a way to add their own inputs.
    The pictures are Divisor times smaller on each side than their names say (the quick run's)."""

    def __init__(self, folder, divisor=1):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.divisor = divisor
        stamp = self.folder / "VERSION"
        version = INPUTS_VERSION if divisor == 1 else "%s, 1/%d size" % (INPUTS_VERSION, divisor)
        if not stamp.exists() or stamp.read_text().strip() != version:
            for old in self.folder.iterdir():
                if old.is_dir() and not old.is_symlink():
                    shutil.rmtree(old)
                else:
                    old.unlink()
            stamp.write_text(version + "\n")
        self._pictures = {}
        for base in PICTURES:
            for name, writer in save_formats(None, base):
                if not (self.folder / name).exists():
                    self._write_pictures(base)
                    break

    def _write_pictures(self, base):
        image = self.picture(base, fresh=True)
        for name, writer in save_formats(image, base):
            self._write(name, writer)

    def _write(self, name, writer):
        target = self.folder / name
        temporary = target.with_name(target.name + ".part")
        writer(str(temporary))
        os.replace(temporary, target)

    def picture(self, base, fresh=False):
        if base not in self._pictures:
            if fresh or not (self.folder / (base + ".png")).exists():
                make, width, height, seed = PICTURES[base]
                self._pictures[base] = make(width // self.divisor, height // self.divisor, seed)
            else:
                with Image.open(self.folder / (base + ".png")) as image:
                    self._pictures[base] = image.convert("RGB")
        return self._pictures[base]

    @property
    def photo_4k(self):
        return self.picture("photo_4k")

    @property
    def screen_1080(self):
        return self.picture("screen_1080")

    def path(self, name):
        """The full path of input file Name."""
        return str(self.folder / name)

    def bytes(self, name):
        """The contents of input file Name."""
        return (self.folder / name).read_bytes()

    def add_input(self, name, writer):
        """Makes input file Name with Writer(path) unless it is there already; answers its path."""
        if not (self.folder / name).exists():
            self._write(name, writer)
        return self.path(name)


# ---- measuring ----


def load_rows(ctx, pattern):
    rows = []
    for module_path in sorted((HERE / "peers").glob("*.py")):
        module_spec = importlib.util.spec_from_file_location("peers_" + module_path.stem, module_path)
        module = importlib.util.module_from_spec(module_spec)
        module.Row = Row
        module_spec.loader.exec_module(module)
        rows.extend(module.rows(ctx))
    if pattern:
        rows = [row for row in rows if re.search(pattern, row.name)]
    return rows


def run_ours(bench, name, min_time, clock, env):
    """Our benchmark Name's mean time per iteration in seconds, or an error text."""
    command = [bench, "--benchmark_filter=^%s$" % re.escape(name), "--benchmark_format=json",
               "--benchmark_min_time=%g" % min_time]
    try:
        result = subprocess.run(command, capture_output=True, text=True, env=env)
    except OSError as error:  # the program being rebuilt, for one
        return str(error)
    if result.returncode != 0:
        return "exit %d: %s" % (result.returncode, result.stderr.strip()[-200:])
    # A filter that matches nothing prints its complaint on stderr and no report at all.
    runs = json.loads(result.stdout).get("benchmarks", []) if result.stdout.strip() else []
    if not runs:
        return "no such benchmark"
    run = runs[0]
    if run.get("error_occurred"):
        return run.get("error_message", "error")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["cpu_time" if clock == "cpu" else "real_time"] * scale


def run_peer(call, min_time, clock):
    """The peer call's mean time per call in seconds, over at least Min_time after one warm-up call."""
    timer = time.thread_time if clock == "cpu" else time.perf_counter
    call()
    gc.collect()
    gc.disable()
    try:
        calls, start = 0, timer()
        while True:
            call()
            calls += 1
            elapsed = timer() - start
            if elapsed >= min_time:
                return elapsed / calls
    finally:
        gc.enable()


def measure(row, args, env, peer_first):
    def peer():
        if isinstance(row.peer, str):
            return run_ours(args.bench, row.peer, args.min_time, args.clock, env)
        return run_peer(row.peer, args.min_time, args.clock)

    if peer_first:
        theirs = peer()
        return run_ours(args.bench, row.ours, args.min_time, args.clock, env), theirs
    ours = run_ours(args.bench, row.ours, args.min_time, args.clock, env)
    return ours, peer()


def format_ms(value):
    return "%.2f" % (value * 1e3) if isinstance(value, float) else "-"


def print_table(rows, results, markdown, out=sys.stdout):
    header = ("row", "ours ms", "peer ms", "ours / peer")
    lines = []
    for row in rows:
        ours = [v for v in results[row.name][0] if isinstance(v, float)]
        peer = [v for v in results[row.name][1] if isinstance(v, float)]
        errors = [v for v in results[row.name][0] + results[row.name][1] if not isinstance(v, float)]
        ours_median = statistics.median(ours) if ours else None
        peer_median = statistics.median(peer) if peer else None
        if ours_median is not None and peer_median:
            ratio = "%.2fx" % (ours_median / peer_median)
        else:
            ratio = errors[0] if errors else "-"
        lines.append((row.name, format_ms(ours_median), format_ms(peer_median), ratio))
    if markdown:
        print("| " + " | ".join(header) + " |", file=out)
        print("|---|---:|---:|---:|", file=out)
        for line in lines:
            print("| " + " | ".join(line) + " |", file=out)
    else:
        widths = [max(len(str(line[i])) for line in lines + [header]) for i in range(4)]
        for line in [header] + lines:
            print("  ".join(str(cell).ljust(widths[0]) if i == 0 else str(cell).rjust(widths[i])
                            for i, cell in enumerate(line)), file=out)
    out.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=str(ROOT / "build" / "bin" / "quorel_bench"))
    parser.add_argument("--inputs", default=str(ROOT / "build" / "bench-inputs"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.3, help="seconds per side, row and round")
    parser.add_argument("--rows", help="only rows whose name matches this regex")
    parser.add_argument("--cpu", type=int, help="pin both sides to this processor")
    parser.add_argument("--clock", choices=("cpu", "real"), default="cpu",
                        help="thread CPU time (default; steadier on a busy machine) or wall time")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--list", action="store_true", help="list the rows and stop")
    parser.add_argument("--quick", action="store_true",
                        help="one round for the least time on small pictures: shows that every row still runs")
    args = parser.parse_args()
    divisor = 1
    if args.quick:
        args.rounds, args.min_time, divisor = 1, 0.0, QUICK_DIVISOR
        if args.inputs == parser.get_default("inputs"):
            args.inputs += "-quick"

    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    ctx = Context(args.inputs, divisor)
    rows = load_rows(ctx, args.rows)
    if args.list:
        for row in rows:
            print("%s: %s vs %s" % (row.name, row.ours, row.peer if isinstance(row.peer, str) else "peer"))
        return 0
    if not os.access(args.bench, os.X_OK):
        sys.exit("no benchmark program at %s (build the quorel_bench target, or pass --bench)" % args.bench)
    env = dict(os.environ, QUOREL_BENCH_INPUTS=str(ctx.folder))
    if args.quick:
        env.update(QUOREL_BENCH_BATCH_FILES="1", QUOREL_BENCH_LINK_RECORDS="1")
    results = {row.name: ([], []) for row in rows}
    for round_index in range(args.rounds):
        for row in rows:
            # The side that goes first alternates, so that neither always finds the caches warm.
            ours, peer = measure(row, args, env, round_index % 2 == 1)
            results[row.name][0].append(ours)
            results[row.name][1].append(peer)
        print("round %d of %d done" % (round_index + 1, args.rounds), file=sys.stderr, flush=True)
    print_table(rows, results, args.markdown)
    failed = [row.name for row in rows
              if not all(isinstance(v, float) for v in results[row.name][0] + results[row.name][1])]
    if failed:
        print("rows that failed: " + "; ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
