#!/usr/bin/python3
# A GTK window with a text view holding the keyboard focus: the window a
# dictated text lands in. Every change of its text is written whole to the
# file named by the first argument (through a temporary file and a rename,
# so a reader never sees half of it); "ready" is printed once the view has
# the focus.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

out = sys.argv[1]
window = Gtk.Window(title="text target")
window.set_default_size(400, 300)
view = Gtk.TextView()
window.add(view)


def record(buffer):
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


announced = []


def focused(*_):
    if not announced:
        announced.append(True)
        print("ready", flush=True)
    return False


view.get_buffer().connect("changed", record)
view.connect("focus-in-event", focused)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
view.grab_focus()
GLib.timeout_add(200, lambda: window.get_window().focus(0) or not announced)
Gtk.main()
