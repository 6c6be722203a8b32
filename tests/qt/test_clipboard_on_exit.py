#!/usr/bin/python3
"""On X11 a copied text lives in the program that copied it. The Linux program
hands it to the clipboard manager when it closes, where one runs, and the
text stays pasteable; where none runs, it is gone with the program.

Runs the real program on the display it is given (tools/launcher.py xvfb),
with a stand-in clipboard manager that does what the desktop's managers do
(the freedesktop.org CLIPBOARD_MANAGER protocol: on SAVE_TARGETS it takes the
text and then owns the clipboard itself).

  test_clipboard_on_exit.py PROGRAM
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import X, Xatom, display
from Xlib.protocol import event

PROGRAM = None
# Form1's client area opens at 436,380; Text1 at 8,40; Command4 (Copy the
# message) at 224,176, 73 x 17.
TEXT1 = (436 + 8 + 40, 380 + 40 + 20)
COMMAND4 = (436 + 224 + 36, 380 + 176 + 8)


class ClipboardManager(threading.Thread):
    """Owns CLIPBOARD_MANAGER; on SAVE_TARGETS fetches the text and takes the
    clipboard over, then serves it as UTF8_STRING."""

    def __init__(self, answers=True):
        super().__init__(daemon=True)
        self.answers = answers
        self.d = display.Display()
        self.win = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        atom = self.d.intern_atom
        self.manager, self.clipboard = atom("CLIPBOARD_MANAGER"), atom("CLIPBOARD")
        self.save, self.utf8, self.targets = atom("SAVE_TARGETS"), atom("UTF8_STRING"), atom("TARGETS")
        self.prop = atom("LETTRIMO_TEST_SAVED")
        self.saved = None
        self.save_requested = threading.Event()
        self.win.set_selection_owner(self.manager, X.CurrentTime)
        self.d.flush()

    def notify(self, req, prop):
        req.requestor.send_event(event.SelectionNotify(
            time=req.time, requestor=req.requestor, selection=req.selection,
            target=req.target, property=prop))
        self.d.flush()

    def run(self):
        while True:
            e = self.d.next_event()
            if e.type != X.SelectionRequest:
                continue
            if e.selection == self.manager and e.target == self.save:
                self.save_requested.set()
                if not self.answers:
                    continue  # a manager that hangs
                self.win.convert_selection(self.clipboard, self.utf8, self.prop, X.CurrentTime)
                self.d.flush()
                while True:
                    n = self.d.next_event()
                    if n.type == X.SelectionNotify:
                        break
                if n.property != X.NONE:
                    self.saved = self.win.get_full_property(self.prop, X.AnyPropertyType).value
                self.notify(e, e.property)
                self.win.set_selection_owner(self.clipboard, X.CurrentTime)
                self.d.flush()
            elif e.selection == self.clipboard and self.saved is not None:
                if e.target == self.targets:
                    e.requestor.change_property(e.property, Xatom.ATOM, 32, [self.targets, self.utf8])
                elif e.target == self.utf8:
                    e.requestor.change_property(e.property, self.utf8, 8, self.saved)
                else:
                    self.notify(e, X.NONE)
                    continue
                self.notify(e, e.property)
            else:
                self.notify(e, X.NONE)


def clipboard_text():
    got = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-target", "UTF8_STRING"],
                         capture_output=True, timeout=10)
    return got.stdout.decode("utf-8") if got.returncode == 0 else None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


class ClipboardOnExit(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.start()

    def start(self):
        runtime = os.path.join(self.tmp.name, "runtime")
        os.makedirs(runtime, 0o700, exist_ok=True)
        env = dict(os.environ, HOME=self.tmp.name, XDG_RUNTIME_DIR=runtime)
        self.app = subprocess.Popen([PROGRAM], env=env, stderr=subprocess.DEVNULL)
        self.window = None
        # A loaded machine can take many seconds to start the program.
        deadline = time.monotonic() + 60
        while self.window is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lettrimo$"],
                                   capture_output=True, text=True, timeout=30).stdout.split()
            if found:
                self.window = int(found[-1])
            else:
                time.sleep(0.05)
        self.assertIsNotNone(self.window, "the window did not show in 60 s "
                             f"(the program {'runs' if self.app.poll() is None else 'ended'})")

    def tearDown(self):
        if self.app.poll() is None:
            self.app.kill()
        self.app.wait()
        self.tmp.cleanup()

    def copy(self, text):
        xdotool("mousemove", *map(str, TEXT1), "click", "1")
        xdotool("type", "--delay", "5", text)
        xdotool("mousemove", *map(str, COMMAND4), "click", "1")
        deadline = time.monotonic() + 30
        seen = None
        while time.monotonic() < deadline:
            seen = clipboard_text()
            if seen == text:
                return
            time.sleep(0.05)
        self.fail(f"the Copy button did not put {text!r} on the clipboard in 30 s (last: {seen!r})")

    def close(self):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        d = display.Display()
        w = d.create_resource_object("window", self.window)
        protocols = d.intern_atom("WM_PROTOCOLS")
        w.send_event(event.ClientMessage(
            window=w, client_type=protocols,
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
        d.sync()  # the server has it before the connection goes
        d.close()
        started = time.monotonic()
        code = self.app.wait(timeout=15)
        return code, time.monotonic() - started

    # Without a manager first: once started, the stand-in runs to the end.
    def test_1_without_a_manager_the_text_goes_with_the_program(self):
        self.copy("gone after closing")
        code, took = self.close()
        self.assertEqual(code, 0)
        self.assertLess(took, 3, "closing waited for a manager that is not there")
        self.assertFalse(clipboard_text(), "the clipboard still answers")

    def test_2_a_running_manager_keeps_the_text_after_the_program_ends(self):
        manager = ClipboardManager()
        manager.start()
        self.copy("kept after closing")
        code, took = self.close()
        self.assertEqual(code, 0)
        self.assertTrue(manager.save_requested.is_set(), "the manager was not asked to save")
        self.assertEqual(clipboard_text(), "kept after closing")
        self.assertLess(took, 5, "closing waited on the manager")

    def test_3_a_signal_closes_as_the_close_button_does(self):
        manager = ClipboardManager()
        manager.start()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                if self.app.poll() is not None:
                    self.start()
                manager.save_requested.clear()
                text = "kept after " + sig.name
                self.copy(text)
                self.app.send_signal(sig)
                self.assertEqual(self.app.wait(timeout=15), 0)
                self.assertTrue(manager.save_requested.is_set(), "the manager was not asked to save")
                self.assertEqual(clipboard_text(), text)

    def test_4_a_second_signal_ends_the_program_at_once(self):
        manager = ClipboardManager(answers=False)
        manager.start()
        self.copy("never saved")
        self.app.send_signal(signal.SIGTERM)
        # The first signal has the program hand the text over; it waits on
        # the manager, which never answers.
        self.assertTrue(manager.save_requested.wait(15), "the manager was not asked to save")
        self.app.send_signal(signal.SIGINT)
        self.assertEqual(self.app.wait(timeout=15), -signal.SIGINT)


class StartUpErrors(unittest.TestCase):
    """Where no window can be opened: one line of why, from what Qt said (no
    such platform plugin, a Wayland display or an X display that does not
    answer, or none set), exit code 1, no abort (and no core)."""

    def test_one_line_of_why(self):
        free = self.hold_a_display_number()
        live = os.environ["DISPLAY"]  # the virtual display this test is given
        wayland = ' does not answer (Failed to create wl_display (No such file or directory))'
        # (environment, arguments, what the line says)
        cases = [
            ({}, [], "DISPLAY is not set"),
            ({"DISPLAY": ""}, [], "DISPLAY is empty"),
            ({"DISPLAY": "garbage"}, [], 'the display "garbage" does not answer'),
            ({"DISPLAY": f":{free}"}, [], f'the display ":{free}" does not answer'),
            ({}, ["-display", f":{free}"], f'the display ":{free}" does not answer'),
            # A live X display, but a platform plugin Qt does not have.
            ({"DISPLAY": live, "QT_QPA_PLATFORM": "nosuch"}, [],
             'Qt has no platform plugin "nosuch" (it has eglfs, linuxfb, minimal, '),
            ({"DISPLAY": live}, ["-platform", "nosuch"], 'Qt has no platform plugin "nosuch"'),
            # Wayland with no compositor behind the socket's name; where the
            # session says Wayland, Qt tries X11 after it.
            ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "dead"}, [],
             'the Wayland display "dead"' + wayland),
            ({"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "dead"}, [],
             'the Wayland display "dead"' + wayland + "; DISPLAY is not set"),
        ]
        for extra, args, says in cases:
            with self.subTest(env=extra, args=args):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
                env.update(extra)
                with tempfile.TemporaryDirectory() as home:
                    os.chmod(home, 0o700)
                    env.update(HOME=home, XDG_RUNTIME_DIR=home)
                    got = subprocess.run([PROGRAM, *args], env=env, capture_output=True, text=True,
                                         timeout=30, cwd=home)
                    self.assertEqual(got.returncode, 1, got.stderr)
                    lines = got.stderr.splitlines()
                    self.assertEqual(len(lines), 1, got.stderr)
                    self.assertTrue(lines[0].startswith("lettrimo: cannot open a window: "), lines[0])
                    self.assertIn(says, lines[0])
                    self.assertEqual(os.listdir(home), [], "something was left behind")

    def hold_a_display_number(self):
        """A display number no X server has or can take while the test runs:
        its lock file, made here, names this living process, and X servers
        skip a number whose lock names a living process (another test run's
        Xvfb -displayfd included)."""
        for n in range(100, 1000):
            lock = f"/tmp/.X{n}-lock"
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            with os.fdopen(fd, "w") as f:
                f.write(f"{os.getpid():10d}\n")
            self.addCleanup(os.unlink, lock)
            return n
        self.fail("no display number between 100 and 999 is free")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
