"""Asks a window's client whether it still handles events: the window manager's ping (_NET_WM_PING).

The client answers on its event-handling thread, also while a modal dialog of its own runs, so an answer
means the program's event loop is turning and no answer within a few seconds means it is stuck. Plain
ctypes over libX11, so the soak run needs no Python X library.
"""
import ctypes
import ctypes.util
import select
import time

_X = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_X.XOpenDisplay.restype = ctypes.c_void_p
_X.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X.XDefaultRootWindow.restype = ctypes.c_ulong
_X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X.XInternAtom.restype = ctypes.c_ulong
_X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_X.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_X.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_X.XFlush.argtypes = [ctypes.c_void_p]
_X.XPending.argtypes = [ctypes.c_void_p]
_X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_X.XConnectionNumber.argtypes = [ctypes.c_void_p]
_X.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X.XSetErrorHandler.restype = ctypes.c_void_p

_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY_MASK = 1 << 17

# A handler that ignores X errors: a window that has just gone must not end the soak run's own process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_X.XSetErrorHandler.argtypes = [type(_ERROR_HANDLER)]
_X.XSetErrorHandler(_ERROR_HANDLER)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class Pinger:
    def __init__(self, display):
        self.dpy = _X.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the X display " + display)
        self.root = _X.XDefaultRootWindow(self.dpy)
        self.protocols = _X.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.ping_atom = _X.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        # The answer is sent to the root window, to the clients that listen to its structure changes.
        _X.XSelectInput(self.dpy, self.root, _STRUCTURE_NOTIFY_MASK)
        self.stamp = 1

    def close(self):
        if self.dpy:
            _X.XCloseDisplay(self.dpy)
            self.dpy = None

    def ping(self, window, timeout):
        """True when the client of Window answers within Timeout seconds."""
        self.stamp += 1
        stamp = self.stamp
        ev = _Event()
        ev.client.type = _CLIENT_MESSAGE
        ev.client.window = window
        ev.client.message_type = self.protocols
        ev.client.format = 32
        ev.client.l[0] = self.ping_atom
        ev.client.l[1] = stamp
        ev.client.l[2] = window
        _X.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        _X.XFlush(self.dpy)
        end = time.monotonic() + timeout
        fd = _X.XConnectionNumber(self.dpy)
        while True:
            while _X.XPending(self.dpy):
                got = _Event()
                _X.XNextEvent(self.dpy, ctypes.byref(got))
                c = got.client
                if (got.type == _CLIENT_MESSAGE and c.message_type == self.protocols and c.l[0] == self.ping_atom
                        and c.l[1] == stamp):
                    return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            select.select([fd], [], [], min(left, 0.2))
