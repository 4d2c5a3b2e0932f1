#!/usr/bin/python3
"""Hotkey capture from key press to file, beside the screenshot tools scrot, maim and ImageMagick's import.

Starts a private Xvfb (1920x1080x24, display number chosen by the server) with openbox (without its
Print bindings), puts a fixed desktop-like picture of its own on the root window (flat panels, text and a
noisy photo block), and starts the program minimised with capture only, in BMP and then in PNG, clicking
its start screen away as a user does. Each round makes a Print press through XTest and times it until the
renamed picN file appears; the program's stage marks (QUOREL_CAPTURE_TIMES) split that time into

    event     the press until the hotkey handler runs
    grab      the copy of the screen into the picture
    pipeline  everything else before the file is made (windows, browser, view, clipboard, status)
    encode    the picture to the file's bytes in memory
    write     the bytes to the temporary file and the rename
    total     the press until the rename (the file exists from then on)
    seen      the press until this script noticed the file (its polling included)

In the same rounds scrot, maim and `import -window root` write a PNG of the same screen; their times are
whole-process times (start to exit). Medians over the rounds; ratios are peer / ours.

Usage: bench/capture_bench.py [--build build] [--rounds 15] [--quick]   (build: the checkout's build/)

--quick makes one round without the warm-up on an 800x600 desktop: it shows that the benchmark still
runs (the test script runs it so), and its figures mean nothing.
"""
import argparse
import ctypes
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE, QUICK_SIZE = (1920, 1080), (800, 600)
XK_PRINT = 0xFF61
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
"""
# The settings record: sixteen little-endian 32-bit fields, the defaults with capture only, the format
# and a minimised start.
DEFAULTS = [0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 27, 0]
FIELD_PRINT_MODE, FIELD_FORMAT, FIELD_START_MINIMIZED = 1, 5, 6
FORMATS = {"bmp": 0, "png": 4}


def desktop_picture(path, size):
    """Flat panels, text and a noisy photo block: what a desktop looks like to a PNG writer. The layout
    is made for 1920x1080; a smaller desktop shows its upper left part."""
    width, height = size
    im = Image.new("RGB", size, (58, 110, 165))
    d = ImageDraw.Draw(im)
    d.rectangle([0, height - 40, width, height], fill=(212, 208, 200))
    for i, (x, y, w, h) in enumerate([(80, 60, 900, 620), (1020, 120, 820, 520), (300, 700, 700, 300)]):
        d.rectangle([x, y, x + w, y + h], fill=(240, 240, 240), outline=(0, 0, 0))
        d.rectangle([x, y, x + w, y + 28], fill=(10 + 40 * i, 36, 106))
        d.text((x + 8, y + 6), "Window %d - Document" % (i + 1), fill=(255, 255, 255))
        for line in range(8, h // 16 - 1):
            d.text((x + 10, y + 16 * line), "The quick brown fox jumps over the lazy dog %d, %d" % (i, line), fill=(0, 0, 0))
    # A photo-like block: a smooth gradient with seeded noise.
    import random
    rnd = random.Random(17)
    bw, bh = 640, 400
    block = Image.new("RGB", (bw, bh))
    px = block.load()
    for y in range(bh):
        for x in range(bw):
            n = rnd.randint(-24, 24)
            px[x, y] = (max(0, min(255, x * 255 // bw + n)), max(0, min(255, y * 255 // bh + n)),
                        max(0, min(255, 128 + n)))
    im.paste(block, (1100, 560))
    im.save(path)


def start_xvfb(size):
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % size,
                               "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(r)
    return server, ":" + number.decode().strip()


def wait_for(condition, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


class XTest:
    """Made key presses through libXtst, as the X server routes them to the program's hotkey grab."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            raise SystemExit("cannot open the display")
        self.print_key = self.x11.XKeysymToKeycode(self.dpy, XK_PRINT)

    def press_print(self):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.print_key, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, self.print_key, 0, 0)
        self.x11.XFlush(self.dpy)


def find_start_screen():
    """The id of the program's start screen while it is shown, else None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Quorel 4\.5$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def click_start_screen_away():
    """The start screen comes before the main window at every start, for 30 seconds; a click on its
    banner (the middle of its upper half: rows 72 to 132 of 269) goes on at once."""
    if not wait_for(lambda: find_start_screen() is not None):
        raise SystemExit("the program showed no start screen")
    window = find_start_screen()
    geometry = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
    x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
    y = int(geometry["Y"]) + int(geometry["HEIGHT"]) * 102 // 269
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    if not wait_for(lambda: find_start_screen() is None, 5.0):
        raise SystemExit("a click on the banner did not end the start screen")


def read_marks(path):
    marks = {}
    with open(path) as f:
        for line in f:
            name, ns = line.split()
            marks.setdefault(name, int(ns))
    return marks


class Program:
    def __init__(self, binary, root, fmt):
        self.root = root
        self.work = os.path.join(root, "temp", "quorel")
        self.times = os.path.join(root, "times.txt")
        self.ext = fmt
        for sub in ("temp/quorel", "run", "config", "data"):
            os.makedirs(os.path.join(root, sub), mode=0o700, exist_ok=True)
        record = list(DEFAULTS)
        record[FIELD_PRINT_MODE] = 2
        record[FIELD_FORMAT] = FORMATS[fmt]
        record[FIELD_START_MINIMIZED] = 1
        with open(os.path.join(self.work, "quorel.cfg"), "wb") as f:
            f.write(struct.pack("<16i", *record))
        env = dict(os.environ, QUOREL_TEMP_DIR=os.path.join(root, "temp"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
                   XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                   QUOREL_CAPTURE_TIMES=self.times, BROWSER="true")
        env.pop("QT_QPA_PLATFORM", None)
        self.proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            click_start_screen_away()
        except SystemExit:
            self.stop()
            raise
        time.sleep(3.0)  # the main window's start-up delay (2 s) minimises it
        self.n = 0

    def capture(self, xtest):
        self.n += 1
        name = os.path.join(self.work, "pic%d.%s" % (self.n, self.ext))
        open(self.times, "w").close()
        t0 = time.monotonic_ns()
        xtest.press_print()
        while not os.path.exists(name):
            if time.monotonic_ns() - t0 > 10e9:
                raise SystemExit("no capture file " + name)
            time.sleep(0.0002)
        t1 = time.monotonic_ns()
        time.sleep(0.3)  # the closing steps and the hotkeys taken back
        m = read_marks(self.times)
        ms = lambda a, b: (m[b] - m[a]) / 1e6
        return {
            "event": (m["hotkey"] - t0) / 1e6,
            "grab": ms("grab", "grabbed"),
            "pipeline": ms("hotkey", "grab") + ms("grabbed", "encode"),
            "encode": ms("encode", "encoded"),
            "write": ms("encoded", "written"),
            # The file exists from the rename on; "seen" adds the time this script's polling took to notice.
            "total": (m["written"] - t0) / 1e6,
            "seen": (t1 - t0) / 1e6,
        }

    def stop(self):
        self.proc.kill()
        self.proc.wait()


PEERS = {
    "scrot": lambda out: ["scrot", "-o", out],
    "maim": lambda out: ["maim", out],
    "import -window root": lambda out: ["import", "-window", "root", out],
}


def time_peer(argv):
    t0 = time.monotonic_ns()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.monotonic_ns() - t0) / 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--quick", action="store_true", help="one round, no warm-up, an 800x600 desktop")
    args = ap.parse_args()
    size = QUICK_SIZE if args.quick else SIZE
    if args.quick:
        args.rounds = 1
    binary = os.path.abspath(os.path.join(args.build, "bin", "quorel"))
    peers = {k: v for k, v in PEERS.items() if shutil.which(k.split()[0])}
    missing = sorted(set(PEERS) - set(peers))
    if missing:
        print("missing peers (apt-get install scrot maim imagemagick):", ", ".join(missing), file=sys.stderr)

    root = tempfile.mkdtemp(prefix="quorel-capture-bench-")
    server, display = start_xvfb(size)
    os.environ["DISPLAY"] = display
    helpers = []
    try:
        with open(os.path.join(root, "rc.xml"), "w") as f:
            f.write(OPENBOX_RC)
        helpers.append(subprocess.Popen(["openbox", "--config-file", os.path.join(root, "rc.xml")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout)
        desktop_picture(os.path.join(root, "desktop.png"), size)
        subprocess.run(["display", "-window", "root", os.path.join(root, "desktop.png")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # ends with status 1 when done
        xtest = XTest()

        results = {}
        peer_times = {k: [] for k in peers}
        for fmt in ("bmp", "png"):
            program = Program(binary, os.path.join(root, fmt), fmt)
            try:
                if not args.quick:
                    program.capture(xtest)  # warm-up
                rounds = []
                for _ in range(args.rounds):
                    rounds.append(program.capture(xtest))
                    if fmt == "png":
                        for name, make in peers.items():
                            peer_times[name].append(time_peer(make(os.path.join(root, "peer.png"))))
                results[fmt] = rounds
            finally:
                program.stop()

        stages = ["event", "grab", "pipeline", "encode", "write", "total", "seen"]
        print("Hotkey capture of a %dx%d desktop, median of %d rounds, milliseconds" % (size + (args.rounds,)))
        print("%-22s" % "" + "".join("%10s" % s for s in stages))
        for fmt, rounds in results.items():
            print("%-22s" % ("quorel " + fmt.upper()) +
                  "".join("%10.1f" % statistics.median(r[s] for r in rounds) for s in stages))
        peer_medians = {k: statistics.median(v) for k, v in peer_times.items()}
        for name, med in peer_medians.items():
            print("%-22s" % (name + " PNG") + "%10s" % "" * 5 + "%10.1f" % med + "%10.1f" % med)
        bmp = statistics.median(r["total"] for r in results["bmp"])
        png = statistics.median(r["total"] for r in results["png"])
        print("quorel PNG / quorel BMP: %.2f (goal: 1.5 or less)" % (png / bmp))
        if peer_medians:
            fastest = min(peer_medians.values())
            print("fastest peer / quorel BMP: %.2f (goal: 3 or more, and BMP under 50 ms)" % (fastest / bmp))
            for name, med in peer_medians.items():
                print("%s / quorel PNG: %.2f (goal: %s)" % (name, med / png, "2 or more" if name == "scrot" else "above 1"))
    finally:
        for h in helpers:
            h.kill()
            h.wait()
        server.kill()
        server.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
