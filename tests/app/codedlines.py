#!/usr/bin/env python3
# Views of coded lines for the scrolling capture's tests. Each line of a text file starts with its code:
# two blocks in colours of the xterm colour cube, the first telling the code modulo 199, the second the
# code divided by 199 (see code_colours); two characters wide each in a terminal and a GTK view, a
# picture of 16 x 9 pixels in a Tk view. A capture is read back line by line
# through these codes, whatever the font. A line "@N text" carries the code N, any other line the code
# of its number (1 for the first).
#
# Usage:
#   codedlines.py ansi FILE                      prints the lines with their codes for a terminal
#   codedlines.py tk TITLE FILE VIEW_LINES [--status]
#       a Tk text view VIEW_LINES high; --status adds a tool bar above it and a status line below it
#       that shows the number of the first line in view, updated at every scroll
#   codedlines.py gtk TITLE FILE WIDTH HEIGHT [--plain]
#       a GTK 3 text view in a scrolled window of WIDTH x HEIGHT; --plain: no overlay scroll bars and no
#       animations
import sys


def cube(index):
    """The RGB of xterm colour INDEX (16 .. 231): a 6 x 6 x 6 cube."""
    levels = [0, 95, 135, 175, 215, 255]
    i = index - 16
    return levels[i // 36], levels[i // 6 % 6], levels[i % 6]


def code_colours(code):
    """The colour indices of the two blocks of CODE: 17 .. 215 and 216 .. 230 (black and white left out)."""
    return 17 + code % 199, 216 + code // 199


def read_lines(path):
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().rstrip("\n").split("\n"), 1):
            code = number
            if line.startswith("@"):
                head, _, line = line[1:].partition(" ")
                code = int(head)
            lines.append((code, line))
    return lines


def hex_colour(index):
    return "#%02x%02x%02x" % cube(index)


def ansi(path):
    out = []
    for code, text in read_lines(path):
        a, b = code_colours(code)
        out.append("\033[48;5;%dm  \033[48;5;%dm  \033[0m %s" % (a, b, text))
    sys.stdout.write("\n".join(out))
    sys.stdout.flush()


def tk_view(title, path, view_lines, status):
    import tkinter as tk

    root = tk.Tk()
    root.title(title)
    root.resizable(False, False)
    if status:
        tk.Label(root, text="File  Edit  View", anchor="w").pack(side="top", fill="x")
        shown = tk.Label(root, text="Line 1", anchor="w")
    text = tk.Text(root, width=40, height=view_lines, font=("DejaVu Sans Mono", 10), borderwidth=0,
                   highlightthickness=0, padx=6, pady=6, wrap="none", background="white",
                   foreground="black", insertwidth=0, cursor="arrow")
    # The code is a picture 9 rows high, less than a line, so that rows between lines stay blank.
    codes = {}
    lines = read_lines(path)
    for number, (code, line) in enumerate(lines, 1):
        if code not in codes:
            picture = tk.PhotoImage(width=16, height=9)
            a, b = code_colours(code)
            picture.put(hex_colour(a), to=(0, 0, 8, 9))
            picture.put(hex_colour(b), to=(8, 0, 16, 9))
            codes[code] = picture
        text.image_create("end", image=codes[code], align="center")
        text.insert("end", " " + line + ("\n" if number < len(lines) else ""))
    text.configure(state="disabled")
    text.pack(side="top")
    if status:
        shown.pack(side="top", fill="x")

        def follow(first, last):
            shown.configure(text="Line %d" % (int(text.index("@0,0").split(".")[0])))

        text.configure(yscrollcommand=follow)
    root.mainloop()


def gtk_view(title, path, width, height, plain):
    import os

    if plain:
        os.environ["GTK_OVERLAY_SCROLLING"] = "0"
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Pango", "1.0")
    from gi.repository import Gtk, Pango

    if plain:
        Gtk.Settings.get_default().set_property("gtk-enable-animations", False)
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.set_resizable(False)
    scrolled = Gtk.ScrolledWindow()
    scrolled.set_overlay_scrolling(not plain)
    view = Gtk.TextView()
    view.set_editable(False)
    view.set_cursor_visible(False)
    buffer = view.get_buffer()
    font = buffer.create_tag("font", font_desc=Pango.FontDescription("DejaVu Sans Mono 10"))
    lines = read_lines(path)
    tags = {}
    for number, (code, line) in enumerate(lines, 1):
        for index in code_colours(code):
            if index not in tags:
                tags[index] = buffer.create_tag(None, background=hex_colour(index))
            buffer.insert_with_tags(buffer.get_end_iter(), "  ", tags[index], font)
        buffer.insert_with_tags(buffer.get_end_iter(), " " + line + ("\n" if number < len(lines) else ""), font)
    scrolled.add(view)
    window.add(scrolled)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "ansi":
        ansi(sys.argv[2])
    elif kind == "tk":
        tk_view(sys.argv[2], sys.argv[3], int(sys.argv[4]), "--status" in sys.argv[5:])
    elif kind == "gtk":
        gtk_view(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), "--plain" in sys.argv[6:])
