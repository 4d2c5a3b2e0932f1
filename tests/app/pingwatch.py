"""Pings a window's client (the window manager's _NET_WM_PING) over and over for a while and writes how
long the slowest answer took, so a test can tell that the program's windows kept answering throughout.

    pingwatch.py WINDOW SECONDS OUTPUT

OUTPUT gets one line when the time is up: the slowest answer in milliseconds and the number of pings
sent. A ping unanswered for 5 seconds counts as 5000 ms and the next is sent.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soak"))
from xping import Pinger  # noqa: E402


def main():
    window, seconds, output = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    pinger = Pinger(os.environ["DISPLAY"])
    slowest, pings = 0.0, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sent = time.monotonic()
        answered = pinger.ping(window, 5.0)
        took = (time.monotonic() - sent) * 1000 if answered else 5000.0
        slowest = max(slowest, took)
        pings += 1
        time.sleep(0.1)
    pinger.close()
    with open(output + ".part", "w") as out:
        out.write("%d %d\n" % (slowest, pings))
    os.rename(output + ".part", output)


if __name__ == "__main__":
    main()
