"""What the GNOME tests ask of the session's bus, run as the session's account:

  ready                  exit 0 once the shell and its idle monitor answer
  screenshot PATH        the screen into PATH (PNG), by the shell itself
  permission yes|no      the portal's answer for screenshots by programs without an app id
  idletime               the session's idle time in ms
  keyboard               reads keysyms (one a line) from standard input and types each through
                         mutter's remote desktop; answers "ok" a line
"""

import sys

import dbus

bus = dbus.SessionBus()


def shell_screenshot(path):
    # GNOME lets only its own screenshot tools call the shell's screenshot; the tests' helper
    # takes that tool's name on the session of its own.
    bus.request_name("org.gnome.Screenshot")
    shot = dbus.Interface(bus.get_object("org.gnome.Shell", "/org/gnome/Shell/Screenshot"),
                          "org.gnome.Shell.Screenshot")
    ok, _ = shot.Screenshot(False, False, path)
    return 0 if ok else 1


def keyboard():
    desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                            "/org/gnome/Mutter/RemoteDesktop"),
                             "org.gnome.Mutter.RemoteDesktop")
    path = desktop.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    print("ok", flush=True)
    for line in sys.stdin:
        keysym = int(line.strip(), 0)
        session.NotifyKeyboardKeysym(dbus.UInt32(keysym), True)
        session.NotifyKeyboardKeysym(dbus.UInt32(keysym), False)
        print("ok", flush=True)
    session.Stop()
    return 0


def main(words):
    if words[0] == "ready":
        for name in ("org.gnome.Shell", "org.gnome.Mutter.IdleMonitor",
                     "org.gnome.Mutter.RemoteDesktop"):
            if not bus.name_has_owner(name):
                return 1
        return 0
    if words[0] == "screenshot":
        return shell_screenshot(words[1])
    if words[0] == "permission":
        store = dbus.Interface(bus.get_object("org.freedesktop.impl.portal.PermissionStore",
                                              "/org/freedesktop/impl/portal/PermissionStore"),
                               "org.freedesktop.impl.portal.PermissionStore")
        store.SetPermission("screenshot", True, "screenshot", "", [words[1]])
        return 0
    if words[0] == "idletime":
        monitor = dbus.Interface(bus.get_object("org.gnome.Mutter.IdleMonitor",
                                                "/org/gnome/Mutter/IdleMonitor/Core"),
                                 "org.gnome.Mutter.IdleMonitor")
        print(int(monitor.GetIdletime()))
        return 0
    if words[0] == "keyboard":
        return keyboard()
    print(f"unknown: {words}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
