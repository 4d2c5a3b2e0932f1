#!/usr/bin/env python3
# A text view for the scrolling capture's tests: a read-only Tk text widget without a cursor, showing a
# file's lines in a view VIEW_LINES lines high, scrolled by Tk's own wheel bindings (50 pixels a notch).
# Given a view as tall as the file, it shows the whole text at once: the picture a capture of the small
# view is compared with.
# Usage: textfixture.py TITLE TEXT_FILE VIEW_LINES [FONT COLUMNS]  (DejaVu Sans Mono 10, 40 columns)
import sys
import tkinter as tk

title, path, view_lines = sys.argv[1], sys.argv[2], int(sys.argv[3])
font = sys.argv[4] if len(sys.argv) > 4 else ("DejaVu Sans Mono", 10)
columns = int(sys.argv[5]) if len(sys.argv) > 5 else 40
root = tk.Tk()
root.title(title)
root.resizable(False, False)
text = tk.Text(root, width=columns, height=view_lines, font=font, borderwidth=0,
               highlightthickness=0, padx=6, pady=6, wrap="none", background="white", foreground="black",
               insertwidth=0, cursor="arrow")
with open(path, encoding="utf-8") as f:
    text.insert("1.0", f.read().rstrip("\n"))
text.configure(state="disabled")
text.pack()
root.mainloop()
