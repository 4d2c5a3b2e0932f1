#!/usr/bin/env python3
# A scrolling program for the scrolling capture's tests: a tool bar row and a status line around a
# view onto a tall picture. Ctrl+Home goes to the top; Page Down moves the view's height less 37 rows
# (unless "--no-pagedown"); a wheel notch moves 40 rows (unless "--no-wheel"). No scroll bar is shown.
# Usage: scrollfixture.py PICTURE.ppm VIEW_HEIGHT [--no-pagedown | --no-wheel]
import sys
import tkinter as tk

picture, view_height = sys.argv[1], int(sys.argv[2])
page_down = "--no-pagedown" not in sys.argv[3:]
wheel = "--no-wheel" not in sys.argv[3:]

root = tk.Tk()
root.title("scrollfixture")
root.resizable(False, False)
image = tk.PhotoImage(file=picture)
width, height = image.width(), image.height()

tool_bar = tk.Frame(root, height=24, background="#c0c0c0", borderwidth=0, highlightthickness=0)
tool_bar.pack(side="top", fill="x")
status_line = tk.Frame(root, height=18, background="#404040", borderwidth=0, highlightthickness=0)
status_line.pack(side="bottom", fill="x")
canvas = tk.Canvas(root, width=width, height=view_height, borderwidth=0, highlightthickness=0,
                   background="white", yscrollincrement=1, confine=True,
                   scrollregion=(0, 0, width, max(height, view_height)))
canvas.create_image(0, 0, anchor="nw", image=image)
canvas.pack(side="top")


def scroll(rows):
    canvas.yview_scroll(rows, "units")


root.bind_all("<Control-Home>", lambda e: canvas.yview_moveto(0))
if page_down:
    root.bind_all("<Next>", lambda e: scroll(view_height - 37))
if wheel:
    root.bind_all("<Button-4>", lambda e: scroll(-40))
    root.bind_all("<Button-5>", lambda e: scroll(40))
canvas.yview_moveto(0.2 if height > view_height else 0)  # part of it read already
root.mainloop()
