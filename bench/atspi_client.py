#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A client of the session's accessibility bus that behaves as a screen reader does, for the
# printing benchmark: it marks the session as having a screen reader (org.a11y.Status
# IsEnabled and ScreenReaderEnabled, as a desktop sets them when one runs), registers for
# every "object:", "window:" and "focus:" event, and reads each event's source back (name,
# role, states), so that every event the program sends costs it a round trip as well.
#
# Prints "ready" once registered; on SIGTERM (or SIGINT, SIGHUP) prints "events=N gone=N" (gone: the events whose
# source could no longer be read back, its object destroyed by then) and gives the two flags back
# the values they had (the desktop keeps them from one session to the next).
# Needs python3-pyatspi (and gir1.2-atspi-2.0).
import signal
import sys

import pyatspi
from gi.repository import Gio, GLib

events = 0
gone = 0
FLAGS = ("IsEnabled", "ScreenReaderEnabled")
before = {}


def status_call(method, args):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method, args, None,
                         Gio.DBusCallFlags.NONE, 5000, None)


def set_status(values):
    for name in FLAGS:
        status_call("Set", GLib.Variant("(ssv)", ("org.a11y.Status", name, GLib.Variant("b", values[name]))))


def heard(event):
    global events, gone
    events += 1
    try:
        source = event.source
        if source is not None:
            source.name, source.getRole(), source.getState()
    except Exception:
        gone += 1  # the object is gone by now


def stop(*_):
    print("events=%d gone=%d" % (events, gone), flush=True)
    try:
        set_status(before)
    except GLib.Error:
        pass
    pyatspi.Registry.stop()


def main():
    for name in FLAGS:
        before[name] = status_call("Get", GLib.Variant("(ss)", ("org.a11y.Status", name))).unpack()[0]
    set_status({name: True for name in FLAGS})
    for kind in ("object:", "window:", "focus:"):
        pyatspi.Registry.registerEventListener(heard, kind)
    # Any way of being stopped gives the flags back (SIGKILL aside).
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    # Python's signal handlers run only between calls into GLib: wake up now and then.
    GLib.timeout_add(100, lambda: True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
