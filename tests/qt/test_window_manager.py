#!/usr/bin/python3
"""The Linux program under a real window manager (openbox, on the display
it is given): the window manager allows the fixed-size window no maximize
and no resize (its own verdict, _NET_WM_ALLOWED_ACTIONS), refuses a request
to maximize it, and knows its class as the desktop entry's StartupWMClass.

  test_window_manager.py PROGRAM APP_ID
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display
from Xlib.protocol import event

PROGRAM = APP_ID = None
CLIENT_SIZE = (386, 340)


def wait_for(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(0.1)
    raise AssertionError(f"gave up waiting for {what} (last: {last!r})")


class UnderOpenbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.TemporaryDirectory()
        os.chmod(cls.home.name, 0o700)
        env = dict(os.environ, HOME=cls.home.name, XDG_RUNTIME_DIR=cls.home.name,
                   XDG_CONFIG_HOME=os.path.join(cls.home.name, "config"), QT_QPA_PLATFORM="xcb")
        cls.d = display.Display()
        cls.atom = cls.d.intern_atom
        cls.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        check = cls.atom("_NET_SUPPORTING_WM_CHECK")
        wait_for(lambda: cls.d.screen().root.get_full_property(check, X.AnyPropertyType),
                 "openbox to manage the screen")
        cls.app = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        cls.window = wait_for(cls.find_window, "the program's framed window")

    @classmethod
    def tearDownClass(cls):
        for proc in (cls.app, cls.wm):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)
        cls.home.cleanup()

    @classmethod
    def find_window(cls):
        clients = cls.d.screen().root.get_full_property(cls.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        pid = cls.atom("_NET_WM_PID")
        for wid in clients.value if clients else []:
            w = cls.d.create_resource_object("window", wid)
            prop = w.get_full_property(pid, X.AnyPropertyType)
            if prop and prop.value[0] == cls.app.pid and w.get_full_property(
                    cls.atom("_NET_WM_ALLOWED_ACTIONS"), X.AnyPropertyType):
                return w
        return None

    def allowed(self):
        prop = self.window.get_full_property(self.atom("_NET_WM_ALLOWED_ACTIONS"), X.AnyPropertyType)
        return {self.d.get_atom_name(a) for a in prop.value}

    def size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def test_no_maximize_and_no_resize_allowed(self):
        allowed = self.allowed()
        # Its minimize and close buttons stay.
        self.assertLessEqual({"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"}, allowed)
        for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                       "_NET_WM_ACTION_RESIZE"):
            self.assertNotIn(action, allowed)

    def test_a_request_to_maximize_changes_nothing(self):
        state = self.atom("_NET_WM_STATE")
        request = event.ClientMessage(
            window=self.window, client_type=state,
            data=(32, [1, self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                       self.atom("_NET_WM_STATE_MAXIMIZED_VERT"), 1, 0]))
        self.d.screen().root.send_event(
            request, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()
        time.sleep(1)  # what openbox would do, it does at once
        self.assertEqual(self.size(), CLIENT_SIZE)
        states = self.window.get_full_property(state, X.AnyPropertyType)
        names = {self.d.get_atom_name(a) for a in states.value} if states else set()
        self.assertFalse(names & {"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT"},
                         names)

    def test_its_class_is_the_app_id(self):
        self.assertEqual(self.window.get_wm_class(), ("lettrimo", APP_ID))


if __name__ == "__main__":
    APP_ID = sys.argv.pop(2)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
