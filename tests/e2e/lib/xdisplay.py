"""The X display as the end-to-end tests see it: the root window's picture, read and set.

Talks to libX11 through ctypes, so the tests need nothing beyond Python and the X libraries
that Xvfb and Wine bring along.
"""

import ctypes
import ctypes.util
import os
import subprocess

from picture import Picture

def start_xvfb(size, log, *options):
    """An Xvfb of the given size on a display number it picks itself: (process, name)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                f"{size}x24", "-nolisten", "tcp", "-noreset", *options],
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        process.kill()
        process.wait()
        raise RuntimeError("Xvfb did not start")
    return process, f":{number}"


def end_process(process, timeout=10):
    """Terminates a helper process and waits for it, killing it when it does not end in time."""
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def stop_xvfb(xvfb):
    # Terminated, not killed: Xvfb removes its lock and socket as it ends.
    end_process(xvfb)


_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    pass


_DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))
_XImage._fields_ = [
    ("width", ctypes.c_int),
    ("height", ctypes.c_int),
    ("xoffset", ctypes.c_int),
    ("format", ctypes.c_int),
    ("data", ctypes.c_void_p),
    ("byte_order", ctypes.c_int),
    ("bitmap_unit", ctypes.c_int),
    ("bitmap_bit_order", ctypes.c_int),
    ("bitmap_pad", ctypes.c_int),
    ("depth", ctypes.c_int),
    ("bytes_per_line", ctypes.c_int),
    ("bits_per_pixel", ctypes.c_int),
    ("red_mask", ctypes.c_ulong),
    ("green_mask", ctypes.c_ulong),
    ("blue_mask", ctypes.c_ulong),
    ("obdata", ctypes.c_void_p),
    ("create_image", ctypes.c_void_p),
    ("destroy_image", _DESTROY),
    ("get_pixel", ctypes.c_void_p),
    ("put_pixel", ctypes.c_void_p),
    ("sub_image", ctypes.c_void_p),
    ("add_pixel", ctypes.c_void_p),
]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


_IS_VIEWABLE = 2
_XA_PIXMAP = 20
_REVERT_TO_PARENT = 2
_GRAB_MODE_ASYNC = 1
_GRAB_SUCCESS = 0


def _load_xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    p, ul, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    signatures = {
        "XOpenDisplay": (p, [ctypes.c_char_p]),
        "XCloseDisplay": (i, [p]),
        "XDefaultScreen": (i, [p]),
        "XRootWindow": (ul, [p, i]),
        "XDisplayWidth": (i, [p, i]),
        "XDisplayHeight": (i, [p, i]),
        "XDefaultDepth": (i, [p, i]),
        "XDefaultVisual": (p, [p, i]),
        "XDefaultGC": (p, [p, i]),
        "XGetImage": (ctypes.POINTER(_XImage), [p, ul, i, i, ui, ui, ul, i]),
        "XCreateImage": (ctypes.POINTER(_XImage), [p, p, ui, i, i, p, ui, ui, i, i]),
        "XPutImage": (i, [p, ul, p, ctypes.POINTER(_XImage), i, i, i, i, ui, ui]),
        "XCreatePixmap": (ul, [p, ul, ui, ui, ui]),
        "XFreePixmap": (i, [p, ul]),
        "XSetWindowBackgroundPixmap": (i, [p, ul, ul]),
        "XClearWindow": (i, [p, ul]),
        "XSync": (i, [p, i]),
        "XFree": (i, [p]),
        "XQueryTree": (i, [p, ul, ctypes.POINTER(ul), ctypes.POINTER(ul),
                           ctypes.POINTER(ctypes.POINTER(ul)), ctypes.POINTER(ui)]),
        "XGetWindowAttributes": (i, [p, ul, ctypes.POINTER(_XWindowAttributes)]),
        "XGetClassHint": (i, [p, ul, ctypes.POINTER(_XClassHint)]),
        "XSetErrorHandler": (p, [p]),
        "XCreateSimpleWindow": (ul, [p, ul, i, i, ui, ui, ui, ul, ul]),
        "XMapRaised": (i, [p, ul]),
        "XDestroyWindow": (i, [p, ul]),
        "XSetInputFocus": (i, [p, ul, i, ul]),
        "XGetInputFocus": (i, [p, ctypes.POINTER(ul), ctypes.POINTER(i)]),
        "XGrabKeyboard": (i, [p, ul, i, i, i, ul]),
        "XUngrabKeyboard": (i, [p, ul]),
        "XGrabPointer": (i, [p, ul, i, ui, i, i, ul, ul, ul]),
        "XUngrabPointer": (i, [p, ul]),
        "XInternAtom": (ul, [p, ctypes.c_char_p, i]),
        "XChangeProperty": (i, [p, ul, ul, ul, i, i, p, i]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# Windows of other clients come and go while we look at them: a vanished window is no error.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)


class Window:
    def __init__(self, xid, x, y, width, height, viewable, wm_class):
        self.xid, self.x, self.y = xid, x, y
        self.width, self.height = width, height
        self.viewable = viewable
        self.wm_class = wm_class

    def __repr__(self):
        state = "viewable" if self.viewable else "unmapped"
        return (f"window 0x{self.xid:x} {self.wm_class or '(no class)'} "
                f"{self.width}x{self.height}+{self.x}+{self.y} {state}")


class Display:
    """One connection for the whole test run. Holding it open also keeps a server that resets
    when its last client leaves from throwing away the desktop picture between programs."""

    def __init__(self, name=None):
        self._x = _load_xlib()
        self._x.XSetErrorHandler(ctypes.cast(_ignore_errors, ctypes.c_void_p))
        name = name or os.environ.get("DISPLAY")
        if not name:
            raise RuntimeError("no DISPLAY")
        self._dpy = self._x.XOpenDisplay(name.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open display {name}")
        self._screen = self._x.XDefaultScreen(self._dpy)
        self.root = self._x.XRootWindow(self._dpy, self._screen)
        self.width = self._x.XDisplayWidth(self._dpy, self._screen)
        self.height = self._x.XDisplayHeight(self._dpy, self._screen)
        self.depth = self._x.XDefaultDepth(self._dpy, self._screen)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def screenshot(self):
        """What the display shows now, windows included."""
        image = self._x.XGetImage(
            self._dpy, self.root, 0, 0, self.width, self.height, _ALL_PLANES, _ZPIXMAP
        )
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0:
                raise RuntimeError(
                    f"unexpected image format: {im.bits_per_pixel} bpp, order {im.byte_order}"
                )
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            return Picture.from_bgrx(im.width, im.height, raw, im.bytes_per_line)
        finally:
            image.contents.destroy_image(image)

    def _pixmap_of(self, picture):
        data = picture.to_bgrx()
        buffer = ctypes.create_string_buffer(data, len(data))
        visual = self._x.XDefaultVisual(self._dpy, self._screen)
        image = self._x.XCreateImage(
            self._dpy, visual, self.depth, _ZPIXMAP, 0,
            ctypes.cast(buffer, ctypes.c_void_p), picture.width, picture.height, 32,
            picture.width * 4,
        )
        pixmap = self._x.XCreatePixmap(
            self._dpy, self.root, picture.width, picture.height, self.depth
        )
        gc = self._x.XDefaultGC(self._dpy, self._screen)
        self._x.XPutImage(
            self._dpy, pixmap, gc, image, 0, 0, 0, 0, picture.width, picture.height
        )
        # The buffer belongs to Python: free only the record.
        image.contents.data = None
        self._x.XFree(image)
        return pixmap

    def set_root_background(self, picture, repaints=True):
        """Makes the picture the root window's background, so that the server itself paints it
        wherever the root is uncovered, as a desktop picture is. With repaints false the
        picture is only painted once: the server's default background (black) comes back
        wherever a window uncovers the root, and only a program can put the picture back."""
        pixmap = self._pixmap_of(picture)
        self._x.XSetWindowBackgroundPixmap(self._dpy, self.root, pixmap)
        self._x.XClearWindow(self._dpy, self.root)
        if not repaints:
            self._x.XSetWindowBackgroundPixmap(self._dpy, self.root, 0)
        # The root keeps its own reference to the pixmap.
        self._x.XFreePixmap(self._dpy, pixmap)
        self._x.XSync(self._dpy, 0)

    def toplevel_windows(self):
        """The root's children, bottom first, with their class as the programs set it."""
        root_return, parent_return = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        self._x.XSync(self._dpy, 0)
        if not self._x.XQueryTree(self._dpy, self.root, ctypes.byref(root_return),
                                  ctypes.byref(parent_return), ctypes.byref(children),
                                  ctypes.byref(count)):
            return []
        xids = [children[i] for i in range(count.value)]
        if children:
            self._x.XFree(children)
        windows = []
        for xid in xids:
            attributes = _XWindowAttributes()
            if not self._x.XGetWindowAttributes(self._dpy, xid, ctypes.byref(attributes)):
                continue
            hint = _XClassHint()
            wm_class = None
            if self._x.XGetClassHint(self._dpy, xid, ctypes.byref(hint)):
                if hint.res_class:
                    wm_class = ctypes.string_at(hint.res_class).decode(errors="replace")
                for text in (hint.res_name, hint.res_class):
                    if text:
                        self._x.XFree(text)
            windows.append(Window(xid, attributes.x, attributes.y, attributes.width,
                                  attributes.height, attributes.map_state == _IS_VIEWABLE,
                                  wm_class))
        return windows

    def viewable_windows(self, min_size=2):
        return [w for w in self.toplevel_windows()
                if w.viewable and w.width >= min_size and w.height >= min_size]

    def focus(self, xid):
        self._x.XSetInputFocus(self._dpy, xid, _REVERT_TO_PARENT, 0)
        self._x.XSync(self._dpy, 0)

    def focused_window(self):
        xid, revert = ctypes.c_ulong(), ctypes.c_int()
        self._x.XGetInputFocus(self._dpy, ctypes.byref(xid), ctypes.byref(revert))
        return xid.value

    def create_window(self, x, y, width, height):
        """A plain window of this connection, mapped on top; returns its id."""
        xid = self._x.XCreateSimpleWindow(self._dpy, self.root, x, y, width, height, 0, 0, 0)
        self._x.XMapRaised(self._dpy, xid)
        self._x.XSync(self._dpy, 0)
        return xid

    def leave_screenshot(self, xid, picture):
        """Puts the picture on the window as _SCREENSAVER_SCREENSHOT, the desktop as XScreenSaver's
        daemon and settings leave it on the windows they give a hack. The pixmap stays until
        this connection closes."""
        pixmap = ctypes.c_ulong(self._pixmap_of(picture))
        atom = self._x.XInternAtom(self._dpy, b"_SCREENSAVER_SCREENSHOT", 0)
        self._x.XChangeProperty(self._dpy, xid, atom, _XA_PIXMAP, 32, 0,
                                ctypes.cast(ctypes.byref(pixmap), ctypes.c_void_p), 1)
        self._x.XSync(self._dpy, 0)

    def destroy_window(self, xid):
        self._x.XDestroyWindow(self._dpy, xid)
        self._x.XSync(self._dpy, 0)

    def is_viewable(self, xid):
        attributes = _XWindowAttributes()
        self._x.XSync(self._dpy, 0)
        return bool(self._x.XGetWindowAttributes(self._dpy, xid, ctypes.byref(attributes))
                    and attributes.map_state == _IS_VIEWABLE)

    def can_grab_keyboard(self):
        """Whether this client can take the keyboard now (and gives it back at once)."""
        status = self._x.XGrabKeyboard(self._dpy, self.root, 0, _GRAB_MODE_ASYNC,
                                       _GRAB_MODE_ASYNC, 0)
        if status == _GRAB_SUCCESS:
            self._x.XUngrabKeyboard(self._dpy, 0)
        self._x.XSync(self._dpy, 0)
        return status == _GRAB_SUCCESS

    def create_pixmap(self, width, height):
        """A pixmap of the screen's depth, owned by this connection; returns its id."""
        pixmap = self._x.XCreatePixmap(self._dpy, self.root, width, height, self.depth)
        self._x.XSync(self._dpy, 0)
        return pixmap

    def grab_input(self):
        """Takes the keyboard and the pointer as a screen locker or a menu would: whether both
        were taken."""
        keyboard = self._x.XGrabKeyboard(self._dpy, self.root, 0, _GRAB_MODE_ASYNC,
                                         _GRAB_MODE_ASYNC, 0)
        pointer = self._x.XGrabPointer(self._dpy, self.root, 0, 0, _GRAB_MODE_ASYNC,
                                       _GRAB_MODE_ASYNC, 0, 0, 0)
        self._x.XSync(self._dpy, 0)
        return keyboard == _GRAB_SUCCESS and pointer == _GRAB_SUCCESS

    def ungrab_input(self):
        self._x.XUngrabKeyboard(self._dpy, 0)
        self._x.XUngrabPointer(self._dpy, 0)
        self._x.XSync(self._dpy, 0)

    def can_grab_pointer(self):
        """Whether this client can take the pointer now (and gives it back at once)."""
        status = self._x.XGrabPointer(self._dpy, self.root, 0, 0, _GRAB_MODE_ASYNC,
                                      _GRAB_MODE_ASYNC, 0, 0, 0)
        if status == _GRAB_SUCCESS:
            self._x.XUngrabPointer(self._dpy, 0)
        self._x.XSync(self._dpy, 0)
        return status == _GRAB_SUCCESS
