"""One client connection to an X display as the tests look through it (python-xlib): the
screen's picture read and set, the windows on it, the focus, grabs and the pointer's shape."""

import os
import zlib

import Xlib.ext
from PIL import Image
from Xlib import X, Xatom, error
from Xlib.display import Display

# Only the extension these tests use: python-xlib registers the events of every extension the
# server has, and on a server that lacks one (MIT-SHM, RANDR) two of them get the same codes.
Xlib.ext.__extensions__ = [("XFIXES", "xfixes")]

# Windows of other clients come and go while we look at them: a vanished one is no error.
_GONE = (error.BadWindow, error.BadDrawable, error.BadMatch)


class Window:
    def __init__(self, xid, x, y, width, height, viewable, wm_class):
        self.xid, self.x, self.y = xid, x, y
        self.width, self.height = width, height
        self.viewable = viewable
        self.wm_class = wm_class

    def area(self):
        return self.x, self.y, self.width, self.height

    def __repr__(self):
        state = "viewable" if self.viewable else "unmapped"
        return (f"window 0x{self.xid:x} {self.wm_class or '(no class)'} "
                f"{self.width}x{self.height}+{self.x}+{self.y} {state}")


class Connection:
    """Held open for a whole case, it also keeps a server that resets when its last client
    leaves from throwing away the desktop picture between programs."""

    def __init__(self, name=None):
        name = name or os.environ.get("DISPLAY")
        if not name:
            raise RuntimeError("no DISPLAY")
        self._d = Display(name)
        self._d.set_error_handler(lambda *_: None)
        screen = self._d.screen()
        self.root = screen.root
        self.width, self.height = screen.width_in_pixels, screen.height_in_pixels
        self.depth = screen.root_depth

    def close(self):
        if self._d:
            self._d.close()
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _window(self, xid):
        return self._d.create_resource_object("window", xid)

    # Pictures ----------------------------------------------------------------------------

    def screenshot(self, area=None):
        """What the display shows now in the area (x, y, width, height; all of it by default),
        windows included."""
        x, y, w, h = area or (0, 0, self.width, self.height)
        reply = self.root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (w, h), reply.data, "raw", "BGRX")

    def _pixmap_of(self, picture):
        width, height = picture.size
        pixmap = self.root.create_pixmap(width, height, self.depth)
        gc = pixmap.create_gc()
        data = picture.convert("RGBX").tobytes("raw", "BGRX")
        # A request has a size limit: the picture goes in bands of rows.
        rows = max(1, (self._d.display.info.max_request_length * 4 - 64) // (width * 4))
        for top in range(0, height, rows):
            band = min(rows, height - top)
            pixmap.put_image(gc, 0, top, width, band, X.ZPixmap, self.depth, 0,
                             data[top * width * 4 : (top + band) * width * 4])
        gc.free()
        return pixmap

    def set_root_background(self, picture, repaints=True):
        """Makes the picture the root window's background, so that the server itself paints it
        wherever the root is uncovered, as a desktop picture is. With repaints false the
        picture is only painted once: the server's default background (black) comes back
        wherever a window uncovers the root, and only a program can put the picture back."""
        pixmap = self._pixmap_of(picture)
        self.root.change_attributes(background_pixmap=pixmap)
        self.root.clear_area()
        if not repaints:
            self.root.change_attributes(background_pixmap=X.NONE)
        # The root keeps its own reference to the pixmap.
        pixmap.free()
        self._d.sync()

    def create_pixmap(self, width, height):
        """A pixmap of the screen's depth, owned by this connection; its id."""
        pixmap = self.root.create_pixmap(width, height, self.depth)
        self._d.sync()
        return pixmap.id

    def leave_screenshot(self, xid, picture):
        """Puts the picture on the window as _SCREENSAVER_SCREENSHOT, the desktop as
        XScreenSaver's daemon and settings leave it on the windows they give a hack. The pixmap
        stays until this connection closes."""
        pixmap = self._pixmap_of(picture)
        atom = self._d.intern_atom("_SCREENSAVER_SCREENSHOT")
        self._window(xid).change_property(atom, Xatom.PIXMAP, 32, [pixmap.id])
        self._d.sync()

    def cursor_shape(self):
        """"WxH hot X,Y CRC" of the pointer shown now, to tell one cursor from another."""
        self._d.xfixes_query_version()
        image = self._d.xfixes_get_cursor_image(self.root)
        pixels = b"".join((p & 0xFFFFFFFF).to_bytes(4, "little") for p in image.cursor_image)
        return (f"{image.width}x{image.height} hot {image.xhot},{image.yhot} "
                f"{zlib.crc32(pixels):08x}")

    # Windows -----------------------------------------------------------------------------

    def toplevel_windows(self):
        """The root's children, bottom first, with their class as the programs set it."""
        self._d.sync()
        windows = []
        for child in self.root.query_tree().children:
            try:
                attributes = child.get_attributes()
                geometry = child.get_geometry()
                wm_class = child.get_wm_class()
            except _GONE:
                continue
            windows.append(Window(child.id, geometry.x, geometry.y, geometry.width,
                                  geometry.height, attributes.map_state == X.IsViewable,
                                  wm_class[1] if wm_class else None))
        return windows

    def viewable_windows(self, min_size=2):
        return [w for w in self.toplevel_windows()
                if w.viewable and w.width >= min_size and w.height >= min_size]

    def create_window(self, x, y, width, height):
        """A plain window of this connection, mapped on top; its id."""
        window = self.root.create_window(x, y, width, height, 0, self.depth, X.InputOutput,
                                         X.CopyFromParent, background_pixel=0)
        window.map()
        window.configure(stack_mode=X.Above)
        self._d.sync()
        return window.id

    def destroy_window(self, xid):
        self._window(xid).destroy()
        self._d.sync()

    def is_viewable(self, xid):
        self._d.sync()
        try:
            return self._window(xid).get_attributes().map_state == X.IsViewable
        except _GONE:
            return False

    def focus(self, xid):
        self._d.set_input_focus(self._window(xid), X.RevertToParent, X.CurrentTime)
        self._d.sync()

    def focused_window(self):
        focus = self._d.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    # Grabs -------------------------------------------------------------------------------

    def _grab_keyboard(self):
        return self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                       X.CurrentTime) == X.GrabSuccess

    def _grab_pointer(self):
        return self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                      X.NONE, X.CurrentTime) == X.GrabSuccess

    def _can(self, grab, ungrab):
        taken = grab()
        if taken:
            ungrab(X.CurrentTime)
        self._d.sync()
        return taken

    def can_grab_keyboard(self):
        """Whether this client can take the keyboard now (and gives it back at once)."""
        return self._can(self._grab_keyboard, self._d.ungrab_keyboard)

    def can_grab_pointer(self):
        """Whether this client can take the pointer now (and gives it back at once)."""
        return self._can(self._grab_pointer, self._d.ungrab_pointer)

    def grab_input(self):
        """Takes the keyboard and the pointer as a screen locker or a menu would: whether both
        were taken."""
        keyboard, pointer = self._grab_keyboard(), self._grab_pointer()
        self._d.sync()
        return keyboard and pointer

    def ungrab_input(self):
        self._d.ungrab_keyboard(X.CurrentTime)
        self._d.ungrab_pointer(X.CurrentTime)
        self._d.sync()
