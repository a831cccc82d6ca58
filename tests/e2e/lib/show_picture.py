"""Shows a picture file in a fullscreen window, pixel for pixel, until ended: a test's desktop
on a compositor without a background client of its own (GNOME). A second argument names the
monitor by its number (the first when none)."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gtk  # noqa: E402

picture = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
window = Gtk.Window(title="picture")
# The picture at the screen's size fills the fullscreen window from its corner.
window.add(Gtk.Image.new_from_pixbuf(picture))
window.connect("destroy", Gtk.main_quit)
if len(sys.argv) > 2:
    window.fullscreen_on_monitor(window.get_screen(), int(sys.argv[2]))
else:
    window.fullscreen()
window.show_all()
print("shown", flush=True)
Gtk.main()
