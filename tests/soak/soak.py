#!/usr/bin/python3
"""Soak run: the real program, built with AddressSanitizer and UndefinedBehaviorSanitizer, driven at random
for a while as a user drives it, with every answer checked.

It starts a private X server (Xvfb -displayfd) with openbox, a notification area (trayer) and an xterm, and
runs the program in a home of its own: HOME, the XDG folders, the runtime folder and QUOREL_TEMP_DIR (so
the work folder) lie in a fresh folder, and stub programs standing in for the browser (BROWSER, xdg-open)
and the mail sender (xdg-email) come first on PATH, so nothing the program writes or starts leaves it.
Then, from a seed it prints, it picks actions at random: hotkey captures in the modes that need no person,
console captures from the xterm through the clipboard, a hotkey capture in a printing mode or a console copy
while a print of every capture runs, the main window's menu commands, the thumbnails
viewer, the link viewer (a few link records are in place), printing to a PDF file through the print
dialog, Save As and Auto Save, Delete, the editor with its effects, undo and save, the settings dialog,
minimising to the notification area and back, and Exit (from the menu and from the tray) followed by a
new start. Every box that comes up is answered.

It watches, after every step:
- the program alive: an end that was not an accepted Exit fails the run with its status or signal;
- the sanitizers: any report in the program's output fails the run (leaks of the desktop-bus and
  fontconfig libraries' own allocations are suppressed in lsan.supp beside this script, none of the
  program's);
- answers: the program must answer the window manager's ping, and every box must close on its answer,
  within 10 seconds;
- files: a capture in the work folder leaves it only through Delete or the clean-up of an accepted Exit,
  a saved copy leaves its folder only through Delete, and every PDF written is valid for pdfinfo;
- the close rules: Exit asks "Do you want to DELETE unsaved images?" when captures that were never saved
  elsewhere are listed and the record asks for it, never when nothing is unsaved or the record says not
  to ask; No keeps the program and every file, Yes ends it with status 0 and the work folder cleaned.

On a failure it stops, prints the seed, the last actions and the report, and keeps its folder.

  QUOREL_SOAK_SECONDS  how long to run (default 60)
  QUOREL_SOAK_SEED     the seed (default: a new one, printed)
  QUOREL_SOAK_PROGRAM  the program to drive (default: build-soak/bin/quorel of this checkout)
"""
import collections
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xping  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

ANSWER_SECONDS = 10          # a box or window must answer within this time
START_SECONDS = 90           # start-up under the sanitizers, banner screen included
CAPTURE_SECONDS = 30         # a hotkey capture's file appears within this time
ECHO_SECONDS = 2.2           # a copy by another program this soon after the console modes' own clipboard
                             # work is taken for a clipboard manager's answer
SCREEN = (1024, 768)

IMAGE_EXTENSIONS = (".bmp", ".gif", ".jpg", ".pcx", ".png", ".tga", ".tif")
CAPTURE_NAME = re.compile(r"^pic\d+\.(bmp|gif|jpg|pcx|png|tga|tif)$")
SANITIZER_REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|"
                              r"SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer)")

# The settings record: sixteen little-endian 32-bit integers.
FIELDS = ("CaptureMode", "PrintMode", "PrintSize", "Grayscale", "Negative", "CaptureFormat", "StartMinimized",
          "StartWithWindows", "IncludeMouseCursor", "ConfirmUnsaved", "UseExternalEditor", "HotkeyCtrl",
          "HotkeyAlt", "HotkeyShift", "HotkeyKey", "NoMinimizeToTray")
DEFAULTS = dict(zip(FIELDS, (0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 27, 0)))
# The record the run starts with: the defaults, captures only (this desktop has no printer; the print
# dialog's PDF file is printed to from the menus).
START_RECORD = dict(DEFAULTS, PrintMode=2)

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
"""

# Stand-ins for the desktop's browser and mail sender: they note how they were called and end at once.
STUB = """#!/bin/sh
printf '%s\\n' "$(basename "$0") $*" >> "{log}"
exit 0
"""


class Failure(Exception):
    """A fault of the program: the run stops and reports it."""


def now():
    return time.monotonic()


def run(argv, timeout=20, env=None):
    """Runs a helper program; (status, output). A helper that does not end in time is a failure of the X
    server or of the helper, reported as such."""
    try:
        p = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        raise Failure("helper did not end within %d s: %s" % (timeout, " ".join(argv)))
    return p.returncode, p.stdout.decode("utf-8", "replace")


class Soak:
    def __init__(self, seed, seconds, program):
        self.seed = seed
        self.rng = random.Random(seed)
        self.seconds = seconds
        self.program = program
        self.base = tempfile.mkdtemp(prefix="quorel-soak-")
        self.home = os.path.join(self.base, "home")
        self.temp = os.path.join(self.base, "temp")
        self.work = os.path.join(self.temp, "quorel")
        self.saved = os.path.join(self.home, "Saved")        # Save As targets
        self.autosave = os.path.join(self.home, "AutoSave")  # Auto Save target
        self.links = os.path.join(self.home, "Links")        # images of the link records
        self.texts = os.path.join(self.home, "Texts")        # console text files
        self.prints = os.path.join(self.home, "Prints")      # the print dialog's PDF files land here
        self.bin = os.path.join(self.base, "bin")
        self.launched = os.path.join(self.base, "launched.log")
        self.log_path = os.path.join(self.base, "soak.log")
        self.log_file = open(self.log_path, "w")
        self.recent = collections.deque(maxlen=30)
        self.started_at = now()
        self.procs = []          # helpers we started (Xvfb last), ended by their own ids
        self.proc = None         # the program
        self.out_path = None
        self.out_seen = 0
        self.starts = 0
        self.actions = 0
        self.counts = collections.Counter()
        self.notes = []          # what the run saw that is worth a look but is no failure by itself
        self.main = None         # the main window's id
        self.icon = None         # the notification-area icon's window id
        self.pinger = None
        self.display = None
        # What the file watcher knows: capture files of the work folder, saved copies, and when a loss is
        # allowed (while a confirmed Delete runs, and at the clean-up of an accepted Exit).
        self.work_files = set()
        self.saved_files = set()
        self.deleting = False
        self.saved_this_run = False  # a Save As or Auto Save (or an editor save) since the program started
        self.pdf_pending = []
        self.pdf_stamp = {}
        self.record = dict(START_RECORD)
        self.name_counter = 0
        self.pdf_counter = 0
        self.minimised = False

    # ---- logging ----

    def log(self, text):
        line = "%8.1f  %s" % (now() - self.started_at, text)
        self.recent.append(line)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def note(self, text):
        self.notes.append("%.1f s: %s" % (now() - self.started_at, text))
        self.log("NOTE " + text)

    # ---- the home and the desktop ----

    def make_home(self):
        for d in (self.home, self.temp, self.saved, self.autosave, self.links, self.texts, self.prints, self.bin,
                  os.path.join(self.home, ".config"), os.path.join(self.home, ".local", "share"),
                  os.path.join(self.home, ".cache"), os.path.join(self.home, "Pictures"),
                  os.path.join(self.base, "runtime")):
            os.makedirs(d, exist_ok=True)
        os.chmod(os.path.join(self.base, "runtime"), 0o700)
        for name in ("xdg-open", "xdg-email", "browser", "sensible-browser", "x-www-browser", "www-browser"):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(STUB.format(log=self.launched))
            os.chmod(path, 0o755)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
        with open(os.path.join(self.base, "rc.xml"), "w") as f:
            f.write(OPENBOX_RC)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "DBUS_", "WAYLAND", "SESSION_MANAGER", "ASAN_", "LSAN_", "UBSAN_"))}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.base, "runtime"),
            "QUOREL_TEMP_DIR": self.temp,
            "TMPDIR": self.temp,
            "BROWSER": os.path.join(self.bin, "browser"),
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        })
        self.env = env
        # The work folder as an earlier run of the program leaves it: Auto Save's and the console text
        # mode's last folders, and the link records with their images.
        os.makedirs(self.work, exist_ok=True)
        os.chmod(self.work, 0o700)
        self.write_line("lastsave.dat", self.autosave)
        self.write_line("dospath.dat", self.texts)
        self.write_links()
        self.write_record()

    def write_line(self, name, text):
        with open(os.path.join(self.work, name), "w") as f:
            f.write(text + "\r\n")

    def write_links(self):
        from PIL import Image, ImageDraw
        lines = []
        for k in range(1, 4):
            path = os.path.join(self.links, "link%d.png" % k)
            img = Image.new("RGB", (160 + 40 * k, 120), (40 * k, 90, 200 - 40 * k))
            ImageDraw.Draw(img).text((10, 10), "link %d" % k, fill=(255, 255, 255))
            img.save(path)
            note = os.path.join(self.links, "link%dpng.txt" % k)
            if k != 2:
                with open(note, "w") as f:
                    f.write("note of link %d\r\n" % k)
            lines += [path, "http://example.org/page%d.html" % k, note]
        with open(os.path.join(self.work, "urlpath.dat"), "w") as f:
            f.write("".join(line + "\r\n" for line in lines))

    def write_record(self):
        data = struct.pack("<16i", *(self.record[f] for f in FIELDS))
        path = os.path.join(self.work, "quorel.cfg")
        with open(path + ".soak", "wb") as f:
            f.write(data)
        os.replace(path + ".soak", path)

    def read_record(self):
        try:
            with open(os.path.join(self.work, "quorel.cfg"), "rb") as f:
                data = f.read(64)
        except OSError:
            return dict(DEFAULTS)
        if len(data) < 64:
            return dict(DEFAULTS)
        return dict(zip(FIELDS, struct.unpack("<16i", data)))

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=self.env, cwd=self.home, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def start_desktop(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(w)
        self.xvfb = xvfb
        number = b""
        end = now() + 30
        while now() < end:
            c = os.read(r, 1)
            if not c or c == b"\n":
                break
            number += c
        os.close(r)
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode()
        self.env["DISPLAY"] = self.display
        self.spawn(["openbox", "--config-file", os.path.join(self.base, "rc.xml")])
        self.wait(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env)[1],
                  30, "openbox to manage the screen")
        self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100",
                    "--heighttype", "pixel", "--height", "24"])
        self.wait(lambda: self.x(["xdotool", "search", "--name", "^panel$"]).strip() != "", 30, "the notification area")
        self.spawn(["xterm", "-T", "soakterm", "-geometry", "80x24+380+120", "-e", "sh", "-c",
                    "echo console for the soak run; exec sleep 1000000"])
        self.wait(lambda: self.x(["xdotool", "search", "--onlyvisible", "--name", "^soakterm$"]).strip() != "", 30,
                  "the xterm")
        self.term = self.x(["xdotool", "search", "--onlyvisible", "--name", "^soakterm$"]).split()[0]
        self.pinger = xping.Pinger(self.display)

    def stop_desktop(self):
        if self.pinger:
            self.pinger.close()
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except OSError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        if getattr(self, "xvfb", None):
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    # ---- X helpers ----

    def x(self, argv, timeout=20):
        return run(argv, timeout=timeout, env=self.env)[1]

    def key(self, *keys):
        self.x(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type_text(self, text):
        self.x(["xdotool", "type", "--delay", "20", text])

    def wait(self, cond, timeout, what):
        end = now() + timeout
        while True:
            if cond():
                return
            if now() >= end:
                raise Failure("waited %d s for %s" % (timeout, what))
            time.sleep(0.1)

    def visible(self):
        """The program's visible windows: [(id, title, type)]."""
        if not self.proc:
            return []
        out = self.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)])
        wins = []
        for wid in out.split():
            props = self.x(["xprop", "-id", wid, "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE"])
            m = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
            t = re.search(r"_NET_WM_WINDOW_TYPE\(ATOM\) = _NET_WM_WINDOW_TYPE_(\w+)", props)
            if "BadWindow" in props:
                continue
            kind = t.group(1) if t else ""
            # Menus and tips are override-redirect windows, whatever type Qt gives them.
            if "Override Redirect State: yes" in self.x(["xwininfo", "-id", wid]):
                kind = "POPUP"
            wins.append((wid, m.group(1) if m else "", kind))
        return wins

    def geometry(self, wid):
        """A window's inside on the screen: (x, y, width, height), as xwininfo gives it."""
        out = self.x(["xwininfo", "-id", wid])

        def value(key):
            m = re.search(key + r":\s+(-?\d+)", out)
            return int(m.group(1)) if m else 0
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def activate(self, wid):
        """Activates a window; a window that cannot be activated (a modal's owner) just gets no keys."""
        self.x(["xdotool", "windowactivate", wid])
        end = now() + 3
        while now() < end and self.x(["xdotool", "getactivewindow"]).strip() != wid:
            time.sleep(0.1)
        time.sleep(0.15)

    def click(self, x, y, button=1, repeat=1):
        self.x(["xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "--repeat", str(repeat), "--delay",
                "80", str(button)])

    # ---- the program ----

    def start_program(self):
        self.starts += 1
        self.out_path = os.path.join(self.base, "program-%d.log" % self.starts)
        self.out_seen = 0
        env = dict(self.env)
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
        env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(HERE, "lsan.supp")
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        record = self.read_record()
        self.log("start #%d (record: mode %d, format %d, minimised %d, confirm %d)" % (
            self.starts, record["CaptureMode"], record["CaptureFormat"], record["StartMinimized"],
            record["ConfirmUnsaved"]))
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen([self.program], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                         env=env, cwd=self.prints, start_new_session=True)
        self.main = None
        self.icon = None
        self.saved_this_run = False
        # The banner screen comes first; a click on its banner goes on.
        banner = []

        def banner_up():
            self.check_alive()
            banner[:] = [w for w in self.visible() if w[1] == "Quorel 4.5"]
            return bool(banner)
        self.wait(banner_up, START_SECONDS, "the banner screen")
        bx, by, bw, bh = self.geometry(banner[0][0])
        time.sleep(0.3)
        self.click(bx + bw // 2, by + bh * 102 // 269)
        self.wait(lambda: self.check_alive() or not [w for w in self.visible() if w[1] == "Quorel 4.5"],
                  START_SECONDS, "the banner screen to go")
        # The main window comes up after its start-up delay, or only the notification-area icon.
        if record["StartMinimized"] == 1:
            self.wait(lambda: self.check_alive() or self.find_icon(), START_SECONDS, "the notification-area icon")
            time.sleep(3)
            self.minimised = True
            self.settle()
            self.restore_from_tray()
        else:
            self.wait(lambda: self.check_alive() or self.find_main(), START_SECONDS, "the main window")
            self.minimised = False
        self.settle()
        self.scan_files()

    def find_main(self):
        for wid, title, kind in self.visible():
            if title == "Quorel" and kind == "NORMAL":
                self.main = wid
                return True
        return False

    def find_icon(self):
        """The program's icon inside the notification area (a window of the program within trayer's panel)."""
        panel = self.x(["xdotool", "search", "--name", "^panel$"]).split()
        if not panel:
            return False
        px, py, pw, ph = self.geometry(panel[0])
        for wid in self.x(["xdotool", "search", "--pid", str(self.proc.pid)]).split():
            x, y, w, h = self.geometry(wid)
            if px <= x < px + pw and py <= y < py + ph and 0 < w <= pw and 0 < h <= ph:
                if "IsViewable" in self.x(["xwininfo", "-id", wid]):
                    self.icon = wid
                    return True
        return False

    def check_alive(self):
        """Fails the run when the program ended without an accepted Exit; reports sanitizer output."""
        self.check_output()
        if self.proc and self.proc.poll() is not None:
            code = self.proc.returncode
            how = "signal %d (%s)" % (-code, signal.Signals(-code).name) if code < 0 else "status %d" % code
            self.proc = None
            raise Failure("the program ended by itself with " + how)
        return False

    def check_output(self):
        if not self.out_path:
            return
        with open(self.out_path, "rb") as f:
            f.seek(self.out_seen)
            new = f.read().decode("utf-8", "replace")
        if SANITIZER_REPORT.search(new):
            time.sleep(2)  # the rest of the report
            with open(self.out_path, "rb") as f:
                f.seek(self.out_seen)
                new = f.read().decode("utf-8", "replace")
            raise Failure("sanitizer report in the program's output:\n" + new[-12000:])
        self.out_seen += len(new.encode("utf-8", "replace"))

    def ping(self):
        """The program's event loop must answer the window manager's ping within 10 s."""
        wid = self.main or self.icon
        if not wid:
            return
        if not self.pinger.ping(int(wid), ANSWER_SECONDS):
            self.check_alive()
            raise Failure("the program did not answer within %d s (hung)" % ANSWER_SECONDS)

    # ---- boxes and dialogs ----

    RESTING = ("Quorel", "Thumbnails Viewer", "ZivOduz Viewer", "Image Editor", "Zoom Capture")

    def boxes(self):
        """Windows that wait for an answer: dialogs, and the editor and viewers' dialogs."""
        found = []
        for wid, title, kind in self.visible():
            if kind in ("DIALOG", "NORMAL") and not self.is_resting(wid, title, kind):
                found.append((wid, title, kind))
        return found

    def is_resting(self, wid, title, kind):
        if wid in (self.main, self.icon):
            return True
        if kind != "NORMAL":
            return False
        return (title in self.RESTING or title.startswith("Thumbnail Viewer") or title.startswith("ZivOduz Viewer")
                or title.startswith("/") or title == "Batch Conversion")

    def answer(self, wid, title, keys):
        """Sends Keys to the box and waits for it to go (or change its title)."""
        self.activate(wid)
        self.log("  box %r: %s" % (title, " ".join(keys)))
        self.key(*keys)
        end = now() + ANSWER_SECONDS
        while now() < end:
            self.check_alive()
            still = [w for w in self.visible() if w[0] == wid]
            if not still or still[0][1] != title:
                return True
            time.sleep(0.15)
        return False

    def handle_box(self, wid, title, kind, handlers):
        self.counts["box " + title] += 1
        handler = handlers.get(title)
        if handler is None:
            # "Name*" answers every title that begins with Name; the longest such beginning wins.
            prefixes = [p for p in handlers if p.endswith("*") and title.startswith(p[:-1])]
            if prefixes:
                handler = handlers[max(prefixes, key=len)]
        keys = handler(wid, title) if handler else self.default_answer(title)
        if keys is None:
            return  # the handler answered it itself
        if self.answer(wid, title, keys):
            return
        # Not closed by its answer: the program must still be alive and answering; then Escape and the
        # window manager's close are tried, and a box that ignores all three does not answer.
        self.ping()
        for fallback in (["Escape"], ["alt+F4"]):
            if self.answer(wid, title, fallback):
                self.note("box %r closed only by %s" % (title, fallback[0]))
                return
        raise Failure("the box %r did not answer within %d s" % (title, ANSWER_SECONDS))

    def default_answer(self, title):
        if title in ("Error", "Warning", "Information", "Notes", "Comment", "Delete", "Confirmation", "Quorel"):
            return ["Return"] if self.rng.random() < 0.8 else ["Escape"]
        return ["Escape"]

    def settle(self, handlers=None, limit=120):
        """Answers every box until none is left for a moment; the program must be alive and answering."""
        handlers = dict(self.common_handlers(), **(handlers or {}))
        end = now() + limit
        quiet = 0
        while True:
            self.check_alive()
            self.scan_files()
            found = self.boxes()
            if found:
                quiet = 0
                wid, title, kind = found[-1]
                self.handle_box(wid, title, kind, handlers)
                continue
            quiet += 1
            if quiet >= 3:
                break
            if now() > end:
                raise Failure("boxes kept coming for %d s" % limit)
            time.sleep(0.25)
        self.ping()
        self.check_pdfs()

    def common_handlers(self):
        return {
            "Print": self.answer_print,
            "Save As": self.answer_save_as,
            "Browse for Folder": self.answer_folder,
            "Save Selected Images To*": self.answer_folder,
            "Current Path:*": self.answer_folder,
            "JPEG Save Options": lambda w, t: ["Return"],
            "Configuration": self.answer_settings,
            "Page Setup": lambda w, t: [self.rng.choice(["Return", "Escape"])],
            "Caption Above Image": self.answer_caption,
            "Caption Below Image": self.answer_caption,
            "Caption, Date, Time Above Image": self.answer_caption,
            "Caption, Date, Time Below Image": self.answer_caption,
            "Note": lambda w, t: ["Escape"],
            "Timer Capture": lambda w, t: ["Escape"],
            "ZadIzeredud Setup": lambda w, t: ["Escape"],
            "Open": lambda w, t: ["Escape"],
            "Select Image Editor": lambda w, t: ["Escape"],
            "Quorel 4.5": lambda w, t: ["Escape"],  # the banner screen after a capture's print
        }

    # ---- files ----

    def listing(self, folder, pattern=None):
        try:
            names = os.listdir(folder)
        except OSError:
            return set()
        return {os.path.join(folder, n) for n in names
                if (pattern.match(n) if pattern else n.lower().endswith(IMAGE_EXTENSIONS))}

    def scan_files(self):
        """A capture or a saved copy that went while no Delete ran is lost."""
        work = self.listing(self.work, CAPTURE_NAME)
        saved = set()
        for folder in (self.saved, self.autosave, self.links):
            saved |= self.listing(folder)
        lost = (self.work_files - work) | (self.saved_files - saved)
        if lost and not self.deleting:
            raise Failure("files went without a Delete: " + ", ".join(sorted(lost)))
        for path in sorted(lost):
            self.log("  deleted " + path)
        for path in sorted(work - self.work_files):
            self.log("  new capture " + os.path.basename(path))
            self.counts["captures"] += 1
        for path in sorted(saved - self.saved_files):
            self.log("  new saved copy " + path)
        self.work_files, self.saved_files = work, saved
        for name in os.listdir(self.prints):
            if name.lower().endswith(".pdf"):
                path = os.path.join(self.prints, name)
                st = os.stat(path)
                stamp = (st.st_mtime_ns, st.st_size)
                if self.pdf_stamp.get(path) != stamp:
                    self.pdf_stamp[path] = stamp
                    if path not in self.pdf_pending:
                        self.pdf_pending.append(path)

    def check_pdfs(self):
        """Every PDF written is whole: checked once the program has answered after writing it."""
        for path in self.pdf_pending:
            status, out = run(["pdfinfo", path], timeout=30)
            if status != 0:
                raise Failure("the PDF %s is not valid (pdfinfo status %d)" % (path, status))
            pages = re.search(r"Pages:\s+(\d+)", out)
            self.log("  PDF %s valid, %s page(s)" % (os.path.basename(path), pages.group(1) if pages else "?"))
            self.counts["PDFs"] += 1
        self.pdf_pending = []

    # ---- the main window ----

    def ensure_main(self):
        """The main window on screen and active, with nothing else waiting."""
        self.settle()
        if self.minimised or not self.main or not [w for w in self.visible() if w[0] == self.main]:
            self.restore_from_tray()
        for wid, title, kind in self.visible():
            if kind == "NORMAL" and wid != self.main:
                self.close_window(wid, title)
        self.activate(self.main)

    def close_window(self, wid, title):
        self.log("  closing %r" % title)
        self.activate(wid)
        self.key("alt+F4")
        self.settle()
        self.wait(lambda: self.check_alive() or wid not in [w[0] for w in self.visible()], ANSWER_SECONDS,
                  "the window %r to close" % title)

    def open_popup(self, press, what):
        """Presses (a key or a click) until a popup of the program opens; a press can be lost on a loaded
        machine, so it is made up to three times. False when none opened although the program answers."""
        for attempt in range(3):
            before = {w[0] for w in self.visible()}
            press()
            end = now() + ANSWER_SECONDS / 2
            while now() < end:
                self.check_alive()
                if {w[0] for w in self.visible()} - before:
                    time.sleep(0.3)
                    return True
                time.sleep(0.1)
            self.ping()
            self.counts["lost presses"] += 1
        self.note("%s did not open" % what)
        return False

    def menu(self, *keys):
        """Opens a menu of the active window with its first key and walks it with the rest. A menu still
        open after the last key (its item was disabled) is closed with Escape, as a user does: an open
        menu holds the keyboard, and no hotkey reaches the program until it closes."""
        before = {w[0] for w in self.visible()}
        if not self.open_popup(lambda: self.key(keys[0]), "the menu " + keys[0]):
            return
        for k in keys[1:]:
            time.sleep(0.3)  # a submenu opened by the key before is up
            self.key(k)
        time.sleep(0.3)
        for _ in range(len(keys) + 1):
            if not [w for w in self.visible() if w[2] == "POPUP" and w[0] not in before]:
                return
            self.log("  the menu stayed open (a disabled item): Escape")
            self.key("Escape")
            time.sleep(0.3)

    def tray_menu(self, item):
        """Opens the notification-area icon's menu with the right button and clicks its item Item (0 "Show
        Quorel Window", 1 "Exit")."""
        if not self.icon:
            self.wait(lambda: self.check_alive() or self.find_icon(), ANSWER_SECONDS, "the notification-area icon")
        x, y, w, h = self.geometry(self.icon)
        before = {v[0] for v in self.visible()}
        for attempt in range(3):
            self.click(x + w // 2, y + h // 2, button=3)
            end = now() + 5
            while now() < end:
                self.check_alive()
                popup = {v[0] for v in self.visible() if v[2] == "POPUP"} - before
                if popup:
                    time.sleep(0.3)
                    px, py, pw, ph = self.geometry(popup.pop())
                    self.click(px + pw // 2, py + ph * (1 + 2 * item) // 4)
                    return
                time.sleep(0.1)
        self.ping()
        raise Failure("the notification-area icon's menu did not open")

    def restore_from_tray(self):
        double = self.rng.random() < 0.5
        # A user tries again when a click did nothing (a click can miss an icon that trayer is still
        # placing). Four tries, the later ones through the menu, the icon looked up afresh each time; a
        # retry is counted and noted in the report, since the first try should bring the window back.
        for attempt in range(4):
            double = double and attempt == 0
            self.icon = None
            self.wait(lambda: self.check_alive() or self.find_icon(), ANSWER_SECONDS, "the notification-area icon")
            if double:
                self.log("  restore from the tray: double click")
                x, y, w, h = self.geometry(self.icon)
                self.click(x + w // 2, y + h // 2, repeat=2)
            else:
                self.log("  restore from the tray: Show Quorel Window")
                self.tray_menu(0)
            end = now() + 8
            while now() < end:
                if self.check_alive() or self.find_main():
                    self.minimised = False
                    if attempt:
                        self.counts["tray retries"] += 1
                        self.note("the main window came back from the tray at try %d" % (attempt + 1))
                    return
                time.sleep(0.2)
        self.ping()
        raise Failure("the main window did not come back from the tray")

    # ---- actions ----

    def hotkey_keys(self):
        """Print, or the user's combination as the record sets it."""
        rec = self.read_record()
        if self.rng.random() < 0.6 or not (rec["HotkeyCtrl"] == 1 or rec["HotkeyAlt"] == 1 or rec["HotkeyShift"] == 1):
            return "Print"
        k = rec["HotkeyKey"]
        name = "F%d" % (k + 1) if 0 <= k <= 11 else chr(ord("a") + k - 12) if 12 <= k <= 36 else "z"
        mods = [m for m, f in (("ctrl", "HotkeyCtrl"), ("alt", "HotkeyAlt"), ("shift", "HotkeyShift")) if rec[f] == 1]
        return "+".join(mods + [name])

    def set_record(self, **fields):
        """Capture settings as the main window's boxes store them; the record is read afresh at each capture."""
        rec = self.read_record()
        rec.update(fields)
        self.record = rec
        self.write_record()

    def wait_capture(self, before, seconds=CAPTURE_SECONDS, handlers=None):
        """Waits for a new capture file, answering boxes meanwhile; True when one came."""
        end = now() + seconds
        while now() < end:
            self.check_alive()
            self.scan_files()
            if self.work_files - before:
                return True
            found = self.boxes()
            if found:
                wid, title, kind = found[-1]
                self.handle_box(wid, title, kind, dict(self.common_handlers(), **(handlers or {})))
            time.sleep(0.2)
        return False

    def wait_window(self, title=None, kind=None, seconds=ANSWER_SECONDS):
        """Waits for a window of the program with the title (or of the type) given; its id, or None."""
        end = now() + seconds
        while now() < end:
            self.check_alive()
            for wid, t, k in self.visible():
                if t == title or k == kind:
                    return wid
            time.sleep(0.1)
        return None

    def drag(self, x1, y1, x2, y2):
        self.x(["xdotool", "mousemove", str(x1), str(y1), "mousedown", "1", "sleep", "0.1", "mousemove",
                str((x1 + x2) // 2), str((y1 + y2) // 2), "sleep", "0.1", "mousemove", str(x2), str(y2), "sleep", "0.1",
                "mouseup", "1"])

    def act_hotkey_capture(self):
        mode = self.rng.choice([0, 0, 1, 2, 3, 4, 5, 6, 7, 11])
        self.set_record(CaptureMode=mode, CaptureFormat=self.rng.randrange(7), PrintMode=2)
        self.log("hotkey capture, mode %d, format %d" % (mode, self.record["CaptureFormat"]))
        self.settle()
        # The window a capture of the active window takes: the xterm, or the program's own.
        if self.rng.random() < 0.6 or self.minimised:
            self.activate(self.term)
        before = set(self.work_files)
        keys = self.hotkey_keys()
        repeat = os.path.exists(os.path.join(self.work, "repeat.dat"))
        self.key(keys)
        expect = True
        if mode in (4, 6) or (mode in (5, 7) and not repeat):
            title = "Quorel Rectangle" if mode in (4, 5) else "Quorel Ellipse"
            if not self.wait_window(title, seconds=CAPTURE_SECONDS):
                self.note("no %s window after %s" % (title, keys))
                self.settle()
                return
            time.sleep(0.3)
            if self.rng.random() < 0.15:
                self.key("Escape")
                expect = False
            else:
                x1, y1 = self.rng.randrange(20, SCREEN[0] - 300), self.rng.randrange(20, SCREEN[1] - 300)
                self.drag(x1, y1, x1 + self.rng.randrange(10, 280), y1 + self.rng.randrange(10, 280))
        elif mode == 3:
            tx, ty, tw, th = self.geometry(self.term)
            self.x(["xdotool", "mousemove", str(tx + tw // 2), str(ty + th // 2)])
            time.sleep(1.5)
            self.key(keys)
        elif mode == 11:
            # The magnifier, a tool window whose title follows the pointer.
            if not self.wait_window(kind="UTILITY", seconds=CAPTURE_SECONDS):
                self.note("no magnifier after %s" % keys)
                self.settle()
                return
            for _ in range(3):
                self.x(["xdotool", "mousemove", str(self.rng.randrange(SCREEN[0])), str(self.rng.randrange(SCREEN[1]))])
                time.sleep(0.3)
            self.key(keys)
        if expect and not self.wait_capture(before):
            self.note("hotkey capture in mode %d made no file" % mode)
        time.sleep(1.5)  # the capture's last steps: the windows put back as they were
        self.settle()
        self.minimised = not self.main or not [w for w in self.visible() if w[0] == self.main]

    def act_console_capture(self):
        mode = self.rng.choice([8, 9, 10])
        self.log("console capture, mode %d" % mode)
        self.choose_mode(mode)
        self.set_record(CaptureFormat=self.rng.randrange(7), PrintMode=2)
        self.activate(self.term)
        before = set(self.work_files)
        texts = set(os.listdir(self.texts))
        # xclip is not the terminal: its copy right after an earlier capture's emptying would be taken for
        # a clipboard manager putting an entry back.
        time.sleep(ECHO_SECONDS)
        self.copy_in_terminal(mode)
        if mode == 9:
            end = now() + CAPTURE_SECONDS
            while now() < end and set(os.listdir(self.texts)) == texts:
                self.check_alive()
                time.sleep(0.2)
            if set(os.listdir(self.texts)) == texts:
                self.note("console text capture made no text file")
        elif not self.wait_capture(before):
            self.note("console capture in mode %d made no file" % mode)
        self.settle()

    def copy_in_terminal(self, mode):
        """Copies what console mode Mode captures: a picture (10) or lines of text."""
        if mode == 10:
            from PIL import Image
            path = os.path.join(self.base, "clip.png")
            Image.new("RGB", (self.rng.randrange(20, 400), self.rng.randrange(20, 300)),
                      tuple(self.rng.randrange(256) for _ in range(3))).save(path)
            self.spawn(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", path])
        else:
            lines = ["%d: %s" % (k, "soak text " * self.rng.randrange(1, 8)) for k in range(self.rng.randrange(1, 30))]
            p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env,
                                 start_new_session=True)
            p.communicate("\n".join(lines).encode(), timeout=20)

    def act_print_interrupted(self):
        """Print > Image(s) of every capture into a PDF file and, while that print runs, the capture hotkey in
        a printing mode or a copy in the xterm in a console mode: the second print follows the first, and
        every box either shows is answered."""
        console = self.rng.random() < 0.5
        mode = self.rng.choice([8, 9, 10]) if console else 0
        print_mode = self.rng.choice([0, 1])
        self.log("print interrupted by %s, print mode %d" % ("a copy in mode %d" % mode if console else "the hotkey",
                                                             print_mode))
        if console:
            self.choose_mode(mode)
            self.set_record(CaptureFormat=self.rng.randrange(7), PrintMode=print_mode)
        else:
            self.set_record(CaptureMode=0, CaptureFormat=self.rng.randrange(7), PrintMode=print_mode)
        self.ensure_main()
        self.menu("alt+e", "a")
        self.activate(self.main)
        self.menu("alt+p", "Return")
        dialog = self.wait_window("Print", kind="DIALOG")
        if not dialog:
            if self.work_files:  # with no capture listed Image(s) does nothing
                self.note("no print dialog for Image(s)")
            self.settle()
            return
        self.answer(dialog, "Print", self.answer_print(dialog, "Print"))
        time.sleep(self.rng.uniform(0.05, 1.5))
        if console:
            self.activate(self.term)
            self.copy_in_terminal(mode)
        else:
            self.key(self.hotkey_keys())
        self.settle()

    def act_timer_capture(self):
        # The mode is chosen in the mode box, which the menu command checks (the other actions write
        # the record behind the box's back); ten seconds, the shortest time the command takes.
        mode = self.rng.choice([0, 1, 2])
        self.set_record(PrintMode=2)
        self.log("timer capture, mode %d" % mode)
        self.choose_mode(mode)
        before = set(self.work_files)
        self.menu("alt+r", "o")
        box = self.wait_window("Timer Capture")
        if not box:
            self.note("no Timer Capture box")
            self.settle()
            return
        self.answer(box, "Timer Capture", ["ctrl+a", "1", "0", "Return"])
        if not self.wait_capture(before, 20):
            self.note("timer capture made no file")
        self.ensure_main()
        self.menu("alt+r", "f")
        self.settle()

    def choose_mode(self, mode):
        """Chooses a capture mode in the main window's mode box: opened with the mouse, walked with keys."""
        self.ensure_main()
        x, y, w, h = self.geometry(self.main)
        bx, by = w // 8, self.layout["boxes_y"]  # the first of the four boxes under the toolbar
        # The list is walked only once it is open: keys on the closed box would choose each mode on the way.
        if not self.open_popup(lambda: self.click(x + bx, y + by), "the capture-mode box's list"):
            return
        self.key("Home", *(["Down"] * mode), "Return")
        self.record["CaptureMode"] = mode
        self.settle()
        got = self.read_record()["CaptureMode"]
        if got != mode:
            self.note("the mode box stored mode %d, not %d" % (got, mode))

    def select_rows(self):
        """Changes the capture list's selection as a user does: a click on a row, shift or ctrl clicks, or
        Select All from the Edit menu."""
        count = len(self.work_files) + 1
        how = self.rng.random()
        if how < 0.25:
            self.menu("alt+e", "a")
            return
        self.activate(self.main)
        x, y, w, h = self.geometry(self.main)
        top, step = self.layout["rows_y"], self.layout["row_height"]
        row = self.rng.randrange(min(count, 12))
        mod = []
        if how > 0.8:
            mod = ["--clearmodifiers"]
            self.x(["xdotool", "keydown", self.rng.choice(["shift", "ctrl"])])
        try:
            self.click(x + 60, y + top + step * row + step // 2)
        finally:
            if mod:
                self.x(["xdotool", "keyup", "shift", "ctrl"])
        time.sleep(0.3)

    def main_command(self, name, keys, handlers=None, deleting=False):
        self.log("main window: " + name)
        self.ensure_main()
        if self.rng.random() < 0.6:
            self.select_rows()
            self.settle()
        self.counts[name] += 1
        self.activate(self.main)
        self.menu(*keys)
        if deleting:
            self.settle_delete(handlers or {})
        else:
            self.settle(handlers)

    def settle_delete(self, handlers, question="Confirmation"):
        """A Delete: the files of the selected rows may go once its question was answered Yes."""
        answer = "Return" if self.rng.random() < 0.8 else "Escape"

        def confirm(wid, title):
            if answer == "Return":
                self.deleting = True
            return [answer]
        try:
            self.settle(dict(handlers, **{question: confirm}))
            if self.deleting:
                # The rows go one by one, the windows redrawn between them: the allowance lasts until the
                # folders have been still for a while.
                still, end = now(), now() + 30
                before = (set(self.work_files), set(self.saved_files))
                while now() - still < 2 and now() < end:
                    time.sleep(0.25)
                    self.scan_files()
                    if (self.work_files, self.saved_files) != before:
                        before = (set(self.work_files), set(self.saved_files))
                        still = now()
        finally:
            self.deleting = False

    def answer_save_as(self, wid, title):
        self.name_counter += 1
        folder = self.saved if self.rng.random() < 0.95 else self.work
        ext = self.rng.choice(IMAGE_EXTENSIONS)
        path = os.path.join(folder, "soak%d%s" % (self.name_counter, ext))
        if self.rng.random() < 0.15:
            return ["Escape"]
        self.activate(wid)
        self.key("ctrl+a")
        self.type_text(path)
        time.sleep(0.2)
        self.saved_this_run = True
        return ["Return"]

    def answer_folder(self, wid, title):
        if self.rng.random() < 0.1:
            return ["Escape"]
        self.saved_this_run = True
        time.sleep(0.5)  # the tree shows the starting folder
        return ["Return"]

    def answer_print(self, wid, title):
        """The print dialog prints to a new PDF file; its question whether to replace a file is answered Yes."""
        prints = [w[0] for w in self.visible() if w[1] == "Print" and w[2] == "DIALOG"]
        if len(prints) > 1 and self.geometry(wid)[3] <= min(self.geometry(w)[3] for w in prints):
            return ["alt+y"]
        if self.rng.random() < 0.15:
            return ["Escape"]
        self.pdf_counter += 1
        self.activate(wid)
        self.key("alt+f")
        time.sleep(0.2)
        self.key("ctrl+a")
        self.type_text(os.path.join(self.prints, "print%d.pdf" % self.pdf_counter))
        return ["Return"]

    def answer_resize(self, wid, title):
        """The editor's Resize dialog refuses the picture's own size with an error box of its own, so OK
        goes with a new width typed into the width box (it has the focus when the dialog opens)."""
        if self.rng.random() < 0.25:
            return ["Escape"]
        self.activate(wid)
        self.key("ctrl+a")
        self.type_text(str(self.rng.randrange(40, 400)))
        return ["Return"]

    def answer_caption(self, wid, title):
        self.activate(wid)
        self.type_text("soak caption %d" % self.rng.randrange(1000))
        return ["Return"]

    def answer_settings(self, wid, title):
        """Sane changes in the settings dialog: capture options, start and exit options, the print size;
        then Save, or Cancel."""
        x, y, w, h = self.geometry(wid)
        top = y + h - 384  # the client area below the dialog's menu bar
        boxes = {
            "Grayscale": (248 + 12, 76 + 26), "Negative": (248 + 12, 76 + 46), "Mouse cursor": (248 + 12, 76 + 66),
            "Start minimised": (248 + 12, 174 + 26), "Autostart": (248 + 12, 174 + 46),
            "Confirm unsaved": (248 + 12, 174 + 66), "No tray": (248 + 12, 174 + 86),
            "WYSIWYG": (8 + 12, 76 + 26), "Fit to page": (8 + 12, 76 + 46),
        }
        self.activate(wid)
        for name in self.rng.sample(sorted(boxes), self.rng.randrange(0, 3)):
            bx, by = boxes[name]
            self.log("  settings: click %s" % name)
            self.click(x + bx + 8, top + by + 10)
            time.sleep(0.2)
        return ["Return"] if self.rng.random() < 0.8 else ["Escape"]

    # ---- the windows opened from the main window ----

    def window_titled(self, predicate, seconds=ANSWER_SECONDS * 3):
        end = now() + seconds
        while now() < end:
            self.check_alive()
            for wid, title, kind in self.visible():
                if kind == "NORMAL" and wid != self.main and predicate(title):
                    return wid, title
            found = self.boxes()
            if found:
                wid, title, kind = found[-1]
                self.handle_box(wid, title, kind, self.common_handlers())
            time.sleep(0.2)
        return None, None

    def act_editor(self):
        self.log("editor")
        self.ensure_main()
        self.select_rows()
        self.settle()
        self.activate(self.main)
        self.menu("alt+i", "e")
        wid, title = self.window_titled(lambda t: t.startswith("/") or t == "Image Editor", ANSWER_SECONDS)
        if not wid:
            self.settle()  # no single row selected: the box said so
            return
        self.counts["editor"] += 1
        effects = [
            ("grayscale", ("alt+c", "g")), ("negative", ("alt+c", "n")),
            ("brightness", ("alt+c", "a", "b")), ("contrast", ("alt+c", "a", "c")), ("saturation", ("alt+c", "a", "s")),
            ("rotate by angle", ("alt+i", "Right", "a")), ("rotate by XY", ("alt+i", "Right", "x")),
            ("flip horizontal", ("alt+i", "f", "h")), ("flip vertical", ("alt+i", "f", "v")),
            ("mirror right", ("alt+i", "m", "r")), ("mirror down", ("alt+i", "m", "d")),
            ("smooth", ("alt+i", "s")), ("sharpen", ("alt+i", "p")), ("resize", ("alt+i", "r", "Return")),
            ("blur", ("alt+i", "e", "b", "Return")), ("gaussian", ("alt+i", "e", "b", "g")),
            ("mosaic", ("alt+i", "e", "m")), ("fisheye", ("alt+i", "e", "f")), ("wave", ("alt+i", "e", "w")),
            ("emboss", ("alt+i", "e", "e")), ("red", ("alt+i", "e", "c", "r")), ("squeeze", ("alt+i", "e", "s", "d")),
            ("split", ("alt+i", "e", "p", "t")), ("ripple", ("alt+i", "e", "r", "t")), ("tile", ("alt+i", "e", "t", "n")),
            ("posterize", ("alt+i", "e", "z")), ("solarize", ("alt+i", "e", "a")),
            ("undo", ("alt+e", "Return")), ("undo", ("alt+e", "Return")), ("image info", ("alt+v", "i")),
            ("copy", ("alt+e", "c")), ("select", ("alt+e", "s")), ("crop", ("alt+e", "o")),
        ]
        dialog_answer = {"*": lambda w, t: ["Return"] if self.rng.random() < 0.75 else ["Escape"],
                         "Resize": self.answer_resize}
        for _ in range(self.rng.randrange(1, 7)):
            name, keys = self.rng.choice(effects)
            self.log("  editor: " + name)
            self.counts["editor " + name] += 1
            self.activate(wid)
            self.menu(*keys)
            self.settle(dialog_answer)
        end = self.rng.random()
        self.activate(wid)
        if end < 0.35:
            self.log("  editor: save")
            self.menu("alt+f", "s")
            self.settle(dialog_answer)
        elif end < 0.55:
            self.log("  editor: save as")
            self.menu("alt+f", "a")
            self.settle(dialog_answer)
        # Exit; its question whether to save the changes is answered Yes or No (Cancel would keep it open).
        save_changes = {"Save Changes": lambda w, t: [self.rng.choice(["alt+y", "alt+n"])]}
        for attempt in range(3):
            self.log("  editor: exit")
            self.activate(wid)
            self.menu("alt+f", "x")
            self.settle(dict(dialog_answer, **save_changes))
            if wid not in [w[0] for w in self.visible()]:
                return
        raise Failure("the editor did not close on File > Exit")

    def act_thumbnails(self):
        quality, size = self.rng.choice(["l", "h"]), self.rng.choice(["s", "m", "l"])
        self.log("thumbnails viewer (%s, %s)" % (quality, size))
        self.ensure_main()
        self.activate(self.main)
        self.menu("alt+t", quality, size)
        wid, title = self.window_titled(lambda t: t.startswith("Thumbnail"), ANSWER_SECONDS * 3)
        if not wid:
            self.settle()
            return
        self.counts["thumbnails viewer"] += 1
        commands = [
            ("view low small", ("alt+v", "Right", "s")), ("view low large", ("alt+v", "Right", "l")),
            ("view high medium", ("alt+v", "Down", "Right", "m")), ("select all", ("alt+e", "a")),
            ("copy", ("alt+e", "c")), ("save as", ("alt+f", "a")), ("auto save", ("alt+f", "s")),
            ("print", ("alt+f", "p", "Return")), ("print stretched", ("alt+f", "p", "f")),
            ("print thumbnails", ("alt+f", "p", "t")), ("delete", ("alt+f", "d")), ("go to URL", ("alt+i", "u")),
            ("mail", ("alt+m", "Return")), ("paste in word", ("alt+e", "p", "w")),
        ]
        for _ in range(self.rng.randrange(1, 6)):
            self.activate(wid)
            if self.rng.random() < 0.6:
                x, y, w, h = self.geometry(wid)
                if self.rng.random() < 0.3:
                    self.x(["xdotool", "keydown", "ctrl"])
                try:
                    self.click(x + self.rng.randrange(20, min(w, 700)), y + self.rng.randrange(40, min(h, 400)))
                finally:
                    self.x(["xdotool", "keyup", "ctrl"])
                self.settle()
            name, keys = self.rng.choice(commands)
            self.log("  thumbnails: " + name)
            self.counts["thumbnails " + name] += 1
            self.activate(wid)
            self.menu(*keys)
            if name == "delete":
                self.settle_delete({})
            else:
                self.settle()
            if wid not in [w[0] for w in self.visible()]:
                return
        self.log("  thumbnails: exit")
        self.activate(wid)
        self.menu("alt+f", "x")
        self.settle()

    def act_link_viewer(self):
        self.log("link viewer")
        self.ensure_main()
        self.activate(self.main)
        self.menu("alt+p", "z")
        wid, title = self.window_titled(lambda t: t.startswith("ZivOduz Viewer"), ANSWER_SECONDS * 3)
        if not wid:
            self.settle()
            return
        self.counts["link viewer"] += 1
        commands = [("go to URL", ("alt+f", "g")), ("view comment", ("alt+f", "v")), ("delete", ("alt+f", "d"))]
        for _ in range(self.rng.randrange(1, 5)):
            self.activate(wid)
            x, y, w, h = self.geometry(wid)
            self.click(x + self.rng.randrange(10, 260), y + self.rng.randrange(30, min(h - 100, 300)))
            self.settle()
            name, keys = self.rng.choice(commands)
            if name == "delete" and self.rng.random() < 0.5:
                name, keys = commands[0]
            self.log("  link viewer: " + name)
            self.counts["link viewer " + name] += 1
            self.activate(wid)
            self.menu(*keys)
            if name == "delete":
                self.settle_delete({}, question="Delete")
            else:
                self.settle({"Comment": lambda w, t: [self.rng.choice(["Return", "Escape"])],
                             "Note": lambda w, t: ["Escape"]})
        self.log("  link viewer: exit")
        self.activate(wid)
        self.menu("alt+f", "x")
        self.settle()

    def act_minimise(self):
        self.log("minimise and restore")
        self.ensure_main()
        self.x(["xdotool", "windowminimize", self.main])
        time.sleep(1)
        self.settle()
        self.minimised = not [w for w in self.visible() if w[0] == self.main]
        if not self.minimised:
            self.note("the main window stayed on screen after minimising")
            return
        time.sleep(self.rng.random() * 2)
        if self.read_record()["NoMinimizeToTray"] == 1:
            self.x(["xdotool", "windowactivate", self.main])
            self.wait(lambda: self.check_alive() or self.find_main(), ANSWER_SECONDS, "the window from the taskbar")
            self.minimised = False
        else:
            self.restore_from_tray()
        self.settle()

    # ---- leaving ----

    def act_exit(self, final=False):
        """Exit from the File menu, the tray's menu or the window's close, checked against the close rules."""
        rec = self.read_record()
        unsaved = bool(self.work_files)
        may_ask = rec["ConfirmUnsaved"] == 1 and unsaved
        must_ask = may_ask and not self.saved_this_run
        how = self.rng.choice(["menu", "tray", "close"])
        self.log("exit by %s (confirm %d, %d capture(s) in the work folder%s)" % (
            how, rec["ConfirmUnsaved"], len(self.work_files), ", some saved elsewhere" if self.saved_this_run else ""))
        self.counts["exit by " + how] += 1
        if how == "tray":
            self.settle()
            self.tray_menu(1)
        else:
            self.ensure_main()
            if how == "menu":
                self.menu("alt+f", "x")
            else:
                self.key("alt+F4")
        # The question, or the end.
        end = now() + ANSWER_SECONDS
        question = None
        while now() < end and self.proc.poll() is None:
            self.check_output()
            for wid, title, kind in self.visible():
                if title == "Quorel" and kind == "DIALOG":
                    question = wid
            if question:
                break
            time.sleep(0.1)
        if question:
            if not may_ask:
                raise Failure("Exit asked about unsaved images although %s" % (
                    "the record says not to ask" if rec["ConfirmUnsaved"] != 1 else "no capture is unsaved"))
            yes = final or self.rng.random() < 0.7
            self.log("  exit question: " + ("Yes" if yes else "No"))
            if not yes:
                if not self.answer(question, "Quorel", ["alt+n"]):
                    raise Failure("the exit question did not answer within %d s" % ANSWER_SECONDS)
                time.sleep(1)
                self.check_alive()
                self.settle()
                return
            self.deleting = True
            self.activate(question)
            self.key("alt+y")
        elif self.proc.poll() is None:
            # No question came within the time a box has: the program must be ending now.
            pass
        if must_ask and not question:
            raise Failure("Exit ended the program without asking about %d unsaved capture(s)" % len(self.work_files))
        try:
            status = self.proc.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 60 s of an accepted Exit")
        finally:
            self.deleting = False
        self.check_output()
        self.proc = None
        if status != 0:
            raise Failure("the program ended with %s after an accepted Exit" % (
                "signal %d" % -status if status < 0 else "status %d" % status))
        self.deleting = True
        self.scan_files()
        self.deleting = False
        left = self.listing(self.work, CAPTURE_NAME)
        if left:
            raise Failure("the exit clean-up left captures in the work folder: " + ", ".join(sorted(left)))
        self.log("  ended with status 0, work folder cleaned")
        self.main = self.icon = None
        if not final:
            self.start_program()

    # ---- the run ----

    def commands(self):
        delete = lambda: self.main_command("delete", ("alt+f", "d"), deleting=True)
        return [
            (14, self.act_hotkey_capture),
            (4, self.act_console_capture),
            (1, self.act_timer_capture),
            (2, self.act_print_interrupted),
            (4, lambda: self.main_command("save as", ("alt+f", "a"))),
            (3, lambda: self.main_command("auto save", ("alt+f", "s"))),
            (4, delete),
            (1, lambda: self.main_command("printer setup", ("alt+f", "Down", "Down", "Down", "Return"))),
            (2, lambda: self.main_command("copy to clipboard", ("alt+e", "c"))),
            (1, lambda: self.main_command("clear clipboard", ("alt+e", "l"))),
            (1, lambda: self.main_command("paste in MS Word", ("alt+e", "p", "w"))),
            (1, lambda: self.main_command("paste in PowerPoint", ("alt+e", "p", "p"))),
            (3, lambda: self.main_command("print images", ("alt+p", "Return"))),
            (1, lambda: self.main_command("print with caption", ("alt+p", "c", self.rng.choice("ab")))),
            (1, lambda: self.main_command("print with date", ("alt+p", "Down", "Down", "Right", self.rng.choice("ab")))),
            (1, lambda: self.main_command("print stretched", ("alt+p", "f"))),
            (1, lambda: self.main_command("print many to a page", ("alt+p", "m"))),
            (1, lambda: self.main_command("print thumbnails", ("alt+p", "t"))),
            (1, lambda: self.main_command("e-mail", ("alt+p", "Right", "Return"))),
            (1, lambda: self.main_command("go to URL", ("alt+i", "g"))),
            (1, lambda: self.main_command("ZadIzeredud delay", ("alt+s", "z"))),
            (2, lambda: self.main_command("settings", ("alt+s", "q"))),
            (1, lambda: self.main_command("help", ("alt+h", self.rng.choice("cmq")))),
            (1, lambda: self.main_command("about", ("alt+h", "a"))),
            (3, self.act_editor),
            (3, self.act_thumbnails),
            (2, self.act_link_viewer),
            (2, self.act_minimise),
            (2, self.act_exit),
        ]

    def run(self):
        self.make_home()
        self.start_desktop()
        self.start_program()
        self.calibrate()
        table = self.commands()
        weights = [w for w, _ in table]
        end = self.started_at + self.seconds
        while now() < end:
            self.actions += 1
            _, action = self.rng.choices(table, weights)[0]
            self.log("#%d" % self.actions)
            action()
            self.settle()
        self.log("end of the run: exit")
        self.act_exit(final=True)

    def calibrate(self):
        """Where the capture list's rows and the choice boxes lie in the main window, from its layout."""
        self.layout = {"boxes_y": 135, "rows_y": 170, "row_height": 20}

    def window_list(self):
        """Every window of the program, shown or not, for the report."""
        lines = []
        if not self.proc or not self.display:
            return lines
        for wid in self.x(["xdotool", "search", "--pid", str(self.proc.pid)]).split():
            info = self.x(["xwininfo", "-id", wid])
            name = re.search(r'xwininfo: Window id: \S+ (.*)', info)
            state = re.search(r"Map State: (\w+)", info)
            wm = self.x(["xprop", "-id", wid, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"]).replace("\n", " ")
            lines.append("%s %s %s %s" % (wid, name.group(1) if name else "?", state.group(1) if state else "?", wm))
        return lines

    def report(self, failure=None):
        minutes = (now() - self.started_at) / 60
        print("soak: seed %d, %.1f minutes, %d actions, %d start(s)" % (self.seed, minutes, self.actions, self.starts))
        interesting = ("captures", "PDFs", "editor", "thumbnails viewer", "link viewer", "tray retries", "lost presses")
        print("soak: " + ", ".join("%s %d" % (k, self.counts[k]) for k in interesting))
        for n in self.notes:
            print("soak: note: " + n)
        if failure:
            print("soak: FAILED: %s" % failure)
            print("soak: repeat with QUOREL_SOAK_SEED=%d QUOREL_SOAK_SECONDS=%d" % (self.seed, self.seconds))
            print("soak: the last actions:")
            for line in self.recent:
                print("    " + line)
        if failure or self.notes:
            print("soak: the run's folder (log, program output, home) is kept: " + self.base)


def main():
    seconds = int(os.environ.get("QUOREL_SOAK_SECONDS", "60"))
    seed = os.environ.get("QUOREL_SOAK_SEED")
    seed = int(seed) if seed else random.SystemRandom().randrange(1, 1 << 31)
    program = os.environ.get("QUOREL_SOAK_PROGRAM") or os.path.join(ROOT, "build-soak", "bin", "quorel")
    if not os.access(program, os.X_OK):
        print("soak: no program at %s (build the build-soak tree first)" % program)
        return 2
    for tool in ("Xvfb", "openbox", "trayer", "xterm", "xdotool", "xprop", "xwininfo", "xclip", "pdfinfo"):
        if not shutil.which(tool):
            print("soak: %s is missing" % tool)
            return 2
    soak = Soak(seed, seconds, program)
    print("soak: seed %d, %d s, program %s, folder %s" % (seed, seconds, program, soak.base), flush=True)
    failure = None
    try:
        soak.run()
    except Failure as e:
        failure = str(e)
        # The screen and the program's windows as they were, for the report.
        if soak.display:
            run(["import", "-window", "root", os.path.join(soak.base, "failure.png")], timeout=30, env=soak.env)
            try:
                for line in soak.window_list():
                    soak.log("window " + line)
            except Failure:
                pass
    except Exception as e:  # a fault of the soak script itself is reported with the same context
        import traceback
        failure = "soak script error: %s\n%s" % (e, traceback.format_exc())
    finally:
        if soak.proc and soak.proc.poll() is None:
            os.killpg(soak.proc.pid, signal.SIGKILL)
            soak.proc.wait()
        soak.stop_desktop()
    soak.report(failure)
    if failure:
        return 1
    # A run with notes keeps its folder too: its log shows what led to each.
    if not soak.notes:
        shutil.rmtree(soak.base, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
