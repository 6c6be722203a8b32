"""Two ways to drive the real window, behind one interface, for the table of
end-to-end cases (cases.py):

- Win32Driver: Lettrimo.exe under Wine, read by the Win32 probe (probe.exe),
  on the harness's session (its Xvfb, Wine prefix and probe).
- AtspiDriver: the Qt build as a native X client, read through AT-SPI by
  atspi_probe.py in a D-Bus session of its own.

Both feed the window the same real X input (xdotool), read the X clipboard
with xclip and the screen's pixels from the X server. Controls are named as
the window description names them ("Text1", "Command3"); texts come back
with CR LF line breaks and carets count a line break as two, as the
program's own handlers see them, whatever the runtime keeps inside.

A driver is made once a test process (driver_for); each case starts a fresh
instance of the program with start() and ends it with stop().
"""

import contextlib
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import HarnessError, wait_until  # noqa: E402,F401

HERE = Path(__file__).resolve().parent
SYSTEM_PYTHON = "/usr/bin/python3"  # pyatspi is the system's

# The window description at 96 DPI: role, and (x, y, w, h) in client pixels.
LAYOUT = {
    "Command4": ("button", (224, 176, 73, 17)),
    "Text3": ("text", (8, 200, 81, 19)),
    "Command3": ("button", (240, 280, 73, 17)),
    "Command2": ("button", (72, 280, 73, 17)),
    "Text2": ("text", (8, 224, 369, 49)),
    "Command1": ("button", (304, 176, 73, 17)),
    "Text1": ("text", (8, 40, 369, 131)),
    "Label": ("label", (8, 8, 369, 25)),
    "Label2": ("label", (0, 320, 393, 17)),
    "Label1": ("label", (8, 176, 129, 17)),
}
CLIENT_SIZE = (386, 340)
# A 1 x 1 picture, for a clipboard that holds something other than text.
ONE_PIXEL_PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000d49444154789c63f8cfc0f01f00050001ff89993d1d0000000049454e44ae426082")


def digest(text):
    """(UTF-16 code units, CRC-32 of the UTF-16LE bytes) of a text; None for
    none (a clipboard not read, as while its busy owner does not answer)."""
    return None if text is None else harness.utf16_digest(text)


def lf_to_crlf(text):
    return text.replace("\n", "\r\n")


class Driver:
    """What every runtime's driver does; the X side is shared."""

    runtime = None

    def __init__(self):
        self.display = None
        self.env = None
        self.app = None
        self._xlib = None
        self._selection_owners = []
        self._held = set()  # ("mouseup", button) and ("keyup", key) still to do

    # ---- the program
    def start(self, variant="main", env=None, trace_gdi=False):
        """Starts a fresh instance and waits for its window. variant:
        "main", "faults" (fails one call: env LETTRIMO_FAIL) or "leaky"."""
        raise NotImplementedError

    def has_variant(self, variant):
        raise NotImplementedError

    def x_window(self):
        """The X window id of the program's main window."""
        raise NotImplementedError

    def start_without_window(self, variant, env):
        """Starts an instance that is expected to show no main window;
        gives the start-up reports it shows instead (the same form as
        reports()), once there is one."""
        raise NotImplementedError

    def main_window_shown(self):
        """Whether the instance's main window is on the screen."""
        raise NotImplementedError

    @property
    def running(self):
        return self.app is not None and self.app.poll() is None

    @property
    def pid(self):
        return self.app.pid

    def wait_exit(self, timeout):
        """The exit code, once the program has ended within timeout seconds."""
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program still runs {timeout} s later") from None

    def stop(self):
        """Ends the instance however it is."""
        raise NotImplementedError

    def close(self):
        """The window's close command, as a desktop sends it."""
        raise NotImplementedError

    # ---- the desktop around the window
    def desktop(self, screen=None, **settings):
        """A context in which the driver's instances run on a desktop of their
        own: a screen of size screen ("WxHxDEPTH"), and what each runtime's
        desktop sets (win32: dpi, colours for HKCU\\Control Panel\\Colors;
        qt: env, qt6ct for a qt6ct.conf). The driver's own comes back after."""
        raise NotImplementedError

    def outer_rect(self):
        """(x, y, w, h) of the whole window, frame included, on the screen."""
        raise NotImplementedError

    def work_area(self):
        """(x, y, w, h) of the work area the window opens in."""
        raise NotImplementedError

    def minimise(self):
        """Minimises the window as its title bar's button does."""
        raise NotImplementedError

    def restore(self):
        """Restores the minimised window."""
        raise NotImplementedError

    def minimised(self):
        raise NotImplementedError

    def set_caret(self, name, position):
        """Moves a text box's caret from outside the input devices."""
        raise NotImplementedError

    def tick_file(self):
        """Where the test build (variant faults) keeps its count of timer
        ticks: the path on this side, and LETTRIMO_TICK_FILE for the program."""
        path = harness.artifacts_dir() / f"{self.runtime}-ticks"
        path.unlink(missing_ok=True)
        return path, str(path)

    @staticmethod
    def ticks(path):
        text = Path(path).read_text().strip() if Path(path).exists() else ""
        return int(text) if text.isdigit() else None

    def shutdown(self):
        """Ends everything the driver started."""
        self._drop_selection_owners()
        if self._xlib is not None:
            self._xlib.close()
            self._xlib = None

    # ---- reading the window
    def caption(self):
        raise NotImplementedError

    def client_rect(self):
        """(x, y, w, h) of the client area on the screen."""
        raise NotImplementedError

    def rects(self):
        """{name: (x, y, w, h) in client pixels} of every described control."""
        raise NotImplementedError

    def text(self, name):
        """A text box's text or a label's caption, CR LF line breaks."""
        raise NotImplementedError

    def caret(self, name):
        """SelStart of a text box: a line break counts two."""
        raise NotImplementedError

    def focus(self):
        """The name of the control with the keyboard focus, or None."""
        raise NotImplementedError

    def editable(self, name):
        """Whether the user can change a text box's text."""
        raise NotImplementedError

    def answers(self):
        """Whether the window's thread answers at once (not busy)."""
        raise NotImplementedError

    def accessible(self, name):
        """What a screen reader hears of a control: {"name", "description",
        "role" ("push button", "text" or "label"), "actions" (names),
        "focused", "read_only"}."""
        raise NotImplementedError

    def _is_node(self, n, found):
        described = self.b.cdp("DOM.describeNode", {"nodeId": found["nodeId"]})
        return n["backendDOMNodeId"] == described["node"]["backendNodeId"]

    def accessible_value(self, name):
        """A text box's text as a screen reader reads it."""
        raise NotImplementedError

    def accessible_caret(self, name):
        """A text box's caret as a screen reader hears it, or None where the
        accessibility interface has none (MSAA)."""
        return None

    def press(self, name):
        """A button's Press action, as a screen reader runs it."""
        raise NotImplementedError

    def reports(self):
        """The run-time error reports shown: [{"texts": [...], "ok": (x, y)}]."""
        raise NotImplementedError

    def poke(self):
        """From outside the input devices: appends "zz" to Text1, moves its
        caret, and presses Clear, each of which runs a handler normally."""
        raise NotImplementedError

    def resources(self):
        """{counter: (value, slack)}: what must stay flat in a long run."""
        counts = {"private_kb": (self.private_kb(), 1024)}
        x = self.x_resources()
        for key in ("windows", "pixmaps", "gcs", "pictures", "other"):
            counts["x_" + key] = (x.get(key, 0), 16)
        counts["x_pixmap_kb"] = (x.get("pixmap_bytes", 0) // 1024, 2048)
        return counts

    # ---- clipboard
    def set_clipboard(self, text):
        raise NotImplementedError

    def set_clipboard_generated(self, n, line):
        """harness.generated_text(n, line) on the clipboard."""
        raise NotImplementedError

    def clipboard(self):
        """The clipboard's text, as the program's own platform holds it."""
        raise NotImplementedError

    def clipboard_digest(self):
        return digest(self.clipboard())

    def clipboard_owned(self):
        """Whether the program owns the clipboard (its copy is there)."""
        raise NotImplementedError

    def prime_clipboard(self):
        """Puts a picture on the clipboard, which a copy must replace."""
        raise NotImplementedError

    def clipboard_leftovers(self):
        """What of the primed picture is still offered on the clipboard."""
        raise NotImplementedError

    def can_read(self, text):
        """Whether the driver can read a text box holding text exactly."""
        return True

    def x_clipboard(self):
        """The CLIPBOARD selection's UTF-8 text, as any X client reads it."""
        out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.x_env(),
                             capture_output=True, timeout=60)
        return out.stdout.decode("utf-8", "surrogateescape") if out.returncode == 0 else None

    def x_set_clipboard(self, text, target=None):
        """Makes an xclip process the CLIPBOARD owner with text (or bytes of
        target), until another client takes the selection."""
        data = text.encode("utf-8") if target is None else text
        proc = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i",
                                 *(["-t", target] if target else [])],
                                env=self.x_env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=harness._die_with_parent)
        self._selection_owners.append(proc)
        proc.stdin.write(data)
        proc.stdin.close()
        wait_until(lambda: self._x_clipboard_bytes(target) == data, 30,
                   what="xclip owning the clipboard")
        for old in self._selection_owners[:-1]:
            if old.poll() is None:
                old.kill()
            old.wait()
        self._selection_owners = self._selection_owners[-1:]

    def _x_clipboard_bytes(self, target=None):
        out = subprocess.run(["xclip", "-selection", "clipboard", "-o",
                              *(["-t", target] if target else [])], env=self.x_env(),
                             capture_output=True, timeout=60)
        return out.stdout if out.returncode == 0 else None

    def x_clipboard_targets(self):
        targets = self._x_clipboard_bytes("TARGETS")
        return targets.decode().split() if targets else []

    def _drop_selection_owners(self):
        for proc in self._selection_owners:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        self._selection_owners = []

    # ---- X input, shared
    def x_env(self):
        return self.env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.x_env(), check=True, timeout=120)

    def screen_rect(self, name):
        cx, cy, _, _ = self.client_rect()
        x, y, w, h = self.rects()[name]
        return cx + x, cy + y, w, h

    def point(self, name, dx=None, dy=None):
        x, y, w, h = self.screen_rect(name)
        return x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy)

    def click(self, name, button=1, dx=None, dy=None):
        """A click on a control: with no window manager this is also how the
        window gets the X keyboard focus."""
        self.xdotool("mousemove", *self.point(name, dx, dy), "click", button)

    def mouse_down(self, name, button=1, dx=None, dy=None):
        self.xdotool("mousemove", *self.point(name, dx, dy), "mousedown", button)
        self._held.add(("mouseup", str(button)))

    def mouse_up(self, button=1):
        self.xdotool("mouseup", button)
        self._held.discard(("mouseup", str(button)))

    def type(self, text, delay_ms=20):
        """Types text; a line break is the Enter key (xdotool types "\n" as
        a Linefeed key, which Qt takes for no key at all)."""
        for i, part in enumerate(text.split("\n")):
            if i:
                self.xdotool("key", "Return")
            if part:
                self.xdotool("type", "--delay", delay_ms, "--", part)

    def type_unkeyed(self, text):
        """Types characters that no key of the keyboard has. xdotool maps
        one to a key for the one press and maps the key back at once: a
        program slow to read its key event (a loaded machine) then looks it
        up in the restored map and gets another character, or none. Here
        each goes on a spare key for good first."""
        self._map_keys(text)
        self.type(text)

    def _map_keys(self, text):
        wanted = sorted({c for c in text if ord(c) > 0x7E})
        if not wanted:
            return
        from Xlib import XK
        x = self.xlib()
        first = x.display.info.min_keycode
        count = x.display.info.max_keycode - first + 1
        keymap = x.get_keyboard_mapping(first, count)
        have = {sym for row in keymap for sym in row}
        free = [first + i for i, row in enumerate(keymap) if not any(row)]
        for c in wanted:
            sym = XK.string_to_keysym(f"U{ord(c):04X}") or 0x01000000 + ord(c)
            if sym in have or not free:
                continue
            x.change_keyboard_mapping(free.pop(), [(sym, sym)])
            have.add(sym)
        x.sync()
        time.sleep(0.5)  # the programs read the new map (MappingNotify)

    def key(self, *keys, delay_ms=30):
        """xdotool key names: "Tab", "Return", "ctrl+a"."""
        self.xdotool("key", "--delay", delay_ms, *keys)

    def key_down(self, key):
        self.xdotool("keydown", key)
        self._held.add(("keyup", key))

    def key_up(self, key):
        self.xdotool("keyup", key)
        self._held.discard(("keyup", key))

    def release_held(self):
        """Lets go of the buttons and keys a case left held (as one that
        closes the window while a button is down does), so that the X
        server's next click or key is a whole one."""
        for action, what in sorted(self._held):
            self.xdotool(action, what)
        self._held = set()

    # ---- pixels and X resources, shared
    def xlib(self):
        if self._xlib is None:
            from Xlib import display as xdisplay
            self._xlib = xdisplay.Display(self.display.name)
        return self._xlib

    def grab(self, rect):
        """Rows of (r, g, b) of a screen rectangle (x, y, w, h)."""
        from Xlib import X
        x, y, w, h = rect
        data = self.xlib().screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // h
        step = stride // w
        return [[(data[row * stride + col * step + 2], data[row * stride + col * step + 1],
                  data[row * stride + col * step]) for col in range(w)] for row in range(h)]

    def pixel(self, x, y):
        """(r, g, b) of a screen pixel, from the X server's framebuffer."""
        from Xlib import X
        root = self.xlib().screen().root
        image = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return r, g, b

    def x_outer_rect(self, window_id):
        """(x, y, w, h) of an X top-level window on the root, border included."""
        d = self.xlib()
        w = d.create_resource_object("window", int(window_id))
        g = w.get_geometry()
        at = w.translate_coords(d.screen().root, 0, 0)
        return -at.x - g.border_width, -at.y - g.border_width, \
            g.width + 2 * g.border_width, g.height + 2 * g.border_width

    def x_screen_size(self):
        g = self.xlib().screen().root.get_geometry()
        return g.width, g.height

    def screenshot(self, name, rect=None):
        """The client area (or rect on the screen) as a PNG under the build tree."""
        path = harness.artifacts_dir() / f"{self.runtime}-{name}"
        x, y, w, h = rect or self.client_rect()
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        str(path)], env=self.x_env(), check=True, timeout=60)
        return path

    def private_kb(self, pid=None):
        with open(f"/proc/{pid or self.pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["RssAnon"].split()[0])

    def x_resources(self, pid=None):
        """The program's X resources by kind (XRes): windows, pixmaps, GCs,
        pictures, everything else, and the bytes its pixmaps take."""
        from Xlib.ext import res
        d = self.xlib()
        pid = pid or self.pid
        ids = d.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}])
        # Each answer is (the client and the mask asked, the values): here
        # the client's process id.
        bases = set()
        for answer in ids.ids:
            client, values = answer._data.values()
            if values and values[0] == pid:
                bases.add(client.client)
        if not bases:
            raise HarnessError(f"no X client of process {pid}")
        out = {"clients": len(bases)}
        names = {"WINDOW": "windows", "PIXMAP": "pixmaps", "GC": "gcs", "PICTURE": "pictures"}
        for base in bases:
            for t in d.res_query_client_resources(base).types:
                kind = names.get(d.get_atom_name(t.resource_type), "other")
                out[kind] = out.get(kind, 0) + t.count
            out["pixmap_bytes"] = out.get("pixmap_bytes", 0) + \
                d.res_query_client_pixmap_bytes(base).bytes
        return out


# ======================================================================
class Win32Driver(Driver):
    """Lettrimo.exe under Wine: the harness's session and its probe."""

    runtime = "win32"
    VARIANTS = {"main": "LETTRIMO_EXE", "faults": "LETTRIMO_FAULTS_EXE",
                "leaky": "LETTRIMO_LEAKY_EXE"}

    def __init__(self):
        super().__init__()
        self.session = harness.Session.shared()
        self.display = self.session.display
        self.env = self.session.env
        self.ids = {name: cid for cid, name in harness.NAMES.items()}
        self.launched = None
        self.gdi = None

    def has_variant(self, variant):
        return bool(os.environ.get(self.VARIANTS[variant]))

    def probe(self, *args, timeout=30.0):
        reply = self.session.probe_raw(*args, timeout=timeout)
        if not reply.get("ok"):
            raise HarnessError(f"probe {' '.join(map(str, args))}: {reply.get('error')}")
        return reply

    def start(self, variant="main", env=None, trace_gdi=False, **launch):
        exe = os.environ.get(self.VARIANTS[variant])
        if not exe:
            raise HarnessError(f"{self.VARIANTS[variant]} is not set")
        env = dict(env or {})
        if trace_gdi:
            self.gdi = GdiTrace(harness.artifacts_dir() / "win32-gdi.fifo")
            launch["log"] = self.gdi.path
            env["WINEDEBUG"] = "+gdi"
        self.launched = self.session.launch(exe=exe, env_extra=env, **launch)
        self.app = self.launched.proc
        self.window_info = self.launched.window
        return self.launched

    def start_without_window(self, variant, env):
        exe = os.environ[self.VARIANTS[variant]]
        self.app = subprocess.Popen(["wine", exe], env=dict(self.env, **env),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=harness._die_with_parent)
        self.window_info = None

        def reports():
            tree = self.probe("window-tree")["windows"]
            return self._reports([w for w in tree
                                  if w["class"] == "#32770" and w["caption"] == "Lettrimo"])
        return wait_until(reports, 20, what="the start-up report")

    def x_window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lettrimo$"],
                             env=self.env, capture_output=True, text=True, timeout=20)
        ids = out.stdout.split()
        if len(ids) != 1:
            raise HarnessError(f"expected one X window named Lettrimo, found {ids}")
        return ids[0]

    def main_window_shown(self):
        tree = self.probe("window-tree")["windows"]
        return any(w["class"] == "LettrimoForm" for w in tree)

    def stop(self):
        if self.launched is None and self.app is not None:
            if self.app.poll() is None:
                self.app.kill()
            self.app.wait()
            self.app = None
        if self.launched is not None:
            try:
                self.launched.stop()
            finally:
                self.launched = None
                if self.gdi is not None:
                    self.gdi.close()
                    self.gdi = None

    def close(self):
        self.probe("close")

    @contextlib.contextmanager
    def desktop(self, screen=None, dpi=None, colours=None, desktop_fonts=False):
        """A copy of the run's prefix with the settings in its registry (Wine
        reads them when the prefix's session starts), on a display of its own.
        desktop_fonts: Wine's faces from the machine's fonts, not the tests'."""
        tmp = Path(tempfile.mkdtemp(prefix="lettrimo-desktop-"))
        prefix = tmp / "prefix"
        shared = self.session
        session = None
        try:
            # The run's made prefix, idle, where there is one; the session's own
            # otherwise.
            made = os.environ.get("LETTRIMO_E2E_PREFIX")
            shutil.copytree(made if made and Path(made).exists() else shared.prefix, prefix,
                            symlinks=True)
            harness.make_prefix(prefix)
            # Into user.reg while no Wine runs in the copy: a `wine reg add`
            # a value would cost a Wine start each.
            values = []
            if dpi is not None:
                values.append((r"Control Panel\Desktop", "LogPixels", int(dpi)))
            for name, rgb in (colours or {}).items():
                values.append((r"Control Panel\Colors", name, rgb))
            harness.set_user_values(prefix, values)
            if desktop_fonts:
                harness.use_desktop_fonts(prefix)
            session = harness.Session(prefix=prefix, screen=screen, copy=False,
                                      desktop_fonts=desktop_fonts)
            self.session, self.display, self.env = session, session.display, session.env
            self._xlib = None
            self._check_colours(colours or {})
            yield self
        finally:
            self.stop()
            if self._xlib is not None:
                self._xlib.close()
                self._xlib = None
            self.session, self.display, self.env = shared, shared.display, shared.env
            if session is not None:
                session.stop()
            harness.kill_wineserver(prefix)
            shutil.rmtree(tmp, ignore_errors=True)

    # GetSysColor's index of each colour of HKCU\Control Panel\Colors.
    SYSCOLOUR_INDEX = {
        "Scrollbar": 0, "Background": 1, "ActiveTitle": 2, "InactiveTitle": 3, "Menu": 4,
        "Window": 5, "WindowFrame": 6, "MenuText": 7, "WindowText": 8, "TitleText": 9,
        "ActiveBorder": 10, "InactiveBorder": 11, "AppWorkSpace": 12, "Hilight": 13,
        "HilightText": 14, "ButtonFace": 15, "ButtonShadow": 16, "GrayText": 17,
        "ButtonText": 18, "InactiveTitleText": 19, "ButtonHilight": 20, "ButtonDkShadow": 21,
        "ButtonLight": 22, "InfoText": 23, "InfoWindow": 24}

    def _check_colours(self, colours):
        """That the desktop's programs see the colours written for them."""
        for name, rgb in colours.items():
            want = "".join(f"{int(v):02x}" for v in rgb.split())
            got = self.probe("syscolour", self.SYSCOLOUR_INDEX[name])["rgb"]
            if got != want:
                raise HarnessError(f"the desktop's {name} is {got}, not the {want} written "
                                   "into its registry")

    def outer_rect(self):
        r = self.window()["window_rect"]
        return r["x"], r["y"], r["w"], r["h"]

    def work_area(self):
        r = self.window()["work_area"]
        return r["x"], r["y"], r["w"], r["h"]

    def minimise(self):
        self.probe("sys-command", "minimize")

    def restore(self):
        self.probe("sys-command", "restore")

    def minimised(self):
        return self.window()["style"] & 0x20000000 != 0  # WS_MINIMIZE

    def set_caret(self, name, position):
        self.probe("set-sel", self.ids[name], position, position)

    def type_unkeyed(self, text):
        # Wine takes no key mapped after it started; the EDIT's insertion of
        # a typed character, at the caret of the focused box, instead.
        focused = self.probe("focus")["id"]
        self.probe("replace-sel", focused, text)

    def select(self, name, start, end):
        """A selection in the box's own offsets (a soft break counted)."""
        self.probe("set-sel", self.ids[name], start, end)

    def tick_file(self):
        path, _ = super().tick_file()
        return path, "Z:" + str(path).replace("/", "\\")

    def window(self):
        return self.probe("window")

    def caption(self):
        return self.window()["caption"]

    def client_rect(self):
        w = self.window()
        return w["client_x"], w["client_y"], w["client_w"], w["client_h"]

    def controls(self):
        return {harness.NAMES[c["id"]]: c for c in self.probe("controls")["controls"]}

    def rects(self):
        return {name: (c["rect"]["x"], c["rect"]["y"], c["rect"]["w"], c["rect"]["h"])
                for name, c in self.controls().items()}

    def text(self, name):
        return bytes.fromhex(self.probe("text-hex", self.ids[name])["hex"]).decode(
            "utf-16-be", "surrogatepass")

    def caret(self, name):
        return self.probe("sel", self.ids[name])["start"]

    def focus(self):
        cid = self.probe("focus")["id"]
        return harness.NAMES.get(cid) if cid is not None else None

    def editable(self, name):
        return not self.controls()[name]["readonly"]

    def answers(self):
        # Within 10 s: a loaded machine can delay a thread that is not hung.
        return self.probe("ping", 10000, timeout=30)["answered"]

    # MSAA roles by number (oleacc.h), as the table names them.
    ROLES = {41: "label", 42: "text", 43: "push button"}
    STATE_FOCUSED, STATE_READONLY = 0x4, 0x40

    def accessible(self, name):
        acc = self.probe("acc", self.ids[name])
        state = acc["state"] or 0
        return {"name": acc["name"], "description": acc["description"] or "",
                "role": self.ROLES.get(acc["role"], acc["role_text"]),
                "actions": [acc["default_action"]] if acc["default_action"] else [],
                "focused": bool(state & self.STATE_FOCUSED),
                "read_only": bool(state & self.STATE_READONLY)}

    def _is_node(self, n, found):
        described = self.b.cdp("DOM.describeNode", {"nodeId": found["nodeId"]})
        return n["backendDOMNodeId"] == described["node"]["backendNodeId"]

    def accessible_value(self, name):
        return self.probe("acc", self.ids[name])["value"]

    def press(self, name):
        hr = self.probe("acc-do", self.ids[name])["hr"]
        if hr != "0x00000000":
            raise HarnessError(f"{name}'s default action failed: {hr}")

    def reports(self):
        tree = self.probe("window-tree", self.window_info["pid"])["windows"]
        return self._reports([w for w in tree if w["class"] == "#32770"])

    @staticmethod
    def _reports(boxes):
        out = []
        for box in boxes:
            texts = [c["text"] for c in box["children"]
                     if c["class"].lower() == "static" and c["text"]]
            ok = next((c["rect"] for c in box["children"] if c["class"].lower() == "button"), None)
            out.append({"texts": texts, "caption": box["caption"], "owner": box["owner_class"],
                        "ok": (ok["x"] + ok["w"] // 2, ok["y"] + ok["h"] // 2) if ok else None})
        return out

    def poke(self):
        text1 = self.ids["Text1"]
        self.probe("set-sel", text1, -1, -1)
        self.probe("replace-sel", text1, "zz")
        self.probe("press-button", self.ids["Command1"])

    def resources(self):
        counts = super().resources()
        if self.gdi is not None:
            if self.gdi.count is None:
                raise HarnessError("no GDI trace: was WINEDEBUG=+gdi taken?")
            counts["wine_gdi_objects"] = (self.gdi.count, 16)
        gui = self.probe("gui-resources")
        counts["gui_gdi"] = (gui["gdi"], 16)
        counts["gui_user"] = (gui["user"], 16)
        return counts

    def set_clipboard(self, text):
        self.probe("set-clipboard-hex", harness.hex16(text))

    def set_clipboard_generated(self, n, line):
        self.probe("set-clipboard-generated", n, line, timeout=60)

    def clipboard(self):
        return self.probe("clipboard")["text"]

    def clipboard_digest(self):
        d = self.probe("clipboard-digest", timeout=60)
        return d.get("length"), d.get("crc32")

    def prime_clipboard(self):
        self.probe("set-clipboard-bitmap")

    def clipboard_leftovers(self):
        formats = [f["name"] for f in self.probe("clipboard")["formats"]]
        return [f for f in formats if f in ("CF_BITMAP", "CF_DIB", "CF_DIBV5")]

    def clipboard_owned(self):
        return self.probe("clipboard")["owner_pid"] == self.window_info["pid"]


class GdiTrace:
    """The program's output through a pipe, keeping only Wine's last live
    GDI handle count (WINEDEBUG=+gdi prints it at every allocation and free:
    "allocated NTGDI_OBJ_BRUSH 0x... 146/65536"). GetGuiResources gives 0
    under Wine, so this count is the one that shows a GDI leak."""

    def __init__(self, path):
        import re
        import threading
        self.live = re.compile(rb" (\d+)/65536\b")
        self.path = Path(path)
        self.path.unlink(missing_ok=True)
        os.mkfifo(self.path)
        self.count = None
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        with open(self.path, "rb") as f:  # opens once the program's side does
            for line in f:
                m = self.live.search(line)
                if m:
                    self.count = int(m.group(1))

    def close(self):
        self.thread.join(10)
        self.path.unlink(missing_ok=True)


# ======================================================================
class AtspiProbe:
    """atspi_probe.py in its own D-Bus session, one command a line."""

    def __init__(self, env):
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["dbus-run-session", "--", SYSTEM_PYTHON, "-B", str(HERE / "atspi_probe.py")],
                env=dict(env, LETTRIMO_ATSPI_FD=str(write_fd)), pass_fds=(write_fd,),
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=harness._die_with_parent, start_new_session=True)
        finally:
            os.close(write_fd)
        self.answers = os.fdopen(read_fd, "rb", buffering=0)
        self._buffer = b""
        self.serial = 0
        self.bus = self.reply(30, None)["bus"]

    def request(self, *args, timeout=90.0):
        if self.proc.poll() is not None:
            raise HarnessError(f"the AT-SPI probe ended ({self.proc.returncode})")
        self.serial += 1
        line = "\t".join(harness.Probe._escape(a) for a in (self.serial, *args)) + "\n"
        self.proc.stdin.write(line.encode("utf-8", "surrogatepass"))
        self.proc.stdin.flush()
        return self.reply(timeout, str(self.serial))

    def reply(self, timeout, serial):
        """The answer to request serial; earlier ones, come too late, are dropped."""
        deadline = time.monotonic() + timeout
        while True:
            answer = self._line(deadline, timeout)
            if answer.get("serial") == serial:
                return answer

    def _line(self, deadline, timeout):
        fd = self.answers.fileno()
        while b"\n" not in self._buffer:
            ready, _, _ = select.select([fd], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                raise HarnessError(f"the AT-SPI probe gave no answer in {timeout} s")
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise HarnessError("the AT-SPI probe ended")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.poll() is None:
            # dbus-run-session's group: the bus daemons it started.
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(5)
        self.answers.close()


class AtspiDriver(Driver):
    """The Qt build, a native X client on its own Xvfb, read through AT-SPI.

    Facts this relies on: Qt's accessibility bridge needs
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a session bus; sessions must not
    share an XDG_RUNTIME_DIR; "-platform offscreen" has no bridge, so the
    program runs on xcb. AT-SPI text has LF line breaks and its caret counts
    a break as one. Xvfb runs no window manager, so nothing gives a new
    window the keyboard focus: start() does, as a desktop does."""

    runtime = "qt"
    VARIANTS = {"main": "LETTRIMO_QT_EXE", "faults": "LETTRIMO_QT_FAULTS_EXE",
                "leaky": "LETTRIMO_QT_LEAKY_EXE"}

    def __init__(self):
        super().__init__()
        self.root = Path(tempfile.mkdtemp(prefix="lettrimo-qt-e2e-"))
        self.runtime_dir = self.root / "runtime"
        self.runtime_dir.mkdir(mode=0o700)
        self.probe = None
        self.home = None
        self.desktop_env = {}  # what desktop() sets for the instances
        try:
            self.display = harness.Display()
            self.env = {k: v for k, v in os.environ.items() if k not in harness.DESKTOP_VARIABLES}
            self.env.update(DISPLAY=self.display.name, XDG_RUNTIME_DIR=str(self.runtime_dir))
            self.probe = AtspiProbe(self.env)
            self.request("layout", json.dumps(
                [[name, role, y, x] for name, (role, (x, y, _, _)) in LAYOUT.items()]))
        except BaseException:
            self.shutdown()
            raise

    def shutdown(self):
        self.stop()
        super().shutdown()
        if self.probe is not None:
            self.probe.stop()
            self.probe = None
        if self.display is not None:
            self.display.stop()
            self.display = None
        shutil.rmtree(self.root, ignore_errors=True)

    def request(self, *args, timeout=90.0):
        reply = self.probe.request(*args, timeout=timeout)
        if not reply.get("ok"):
            raise HarnessError(f"AT-SPI probe {args[0]}: {reply.get('error')}")
        return reply

    def has_variant(self, variant):
        return bool(os.environ.get(self.VARIANTS[variant]))

    def start(self, variant="main", env=None, trace_gdi=False, log=None, args=()):
        exe = self._launch(variant, env, log, args)
        try:
            reply = self.probe.request("app", self.app.pid, harness.WINDOW_DEADLINE * 1000,
                                       timeout=harness.WINDOW_DEADLINE + 30)
            if not reply.get("ok"):
                code = self.app.poll()
                tail = self.log.read_bytes()[-2000:].decode("utf-8", "replace").strip()
                raise HarnessError(f"{Path(exe).name} showed no window"
                                   f"{f' (exit code {code})' if code is not None else ''}: "
                                   f"{reply.get('error')}; its output:\n{tail or '(none)'}")
            self.started_ms = reply["ms"]
            self.window_id = wait_until(self._x_window, 30, what="the X window")
            self.xdotool("windowfocus", "--sync", self.window_id)
        except BaseException:
            self.stop()
            raise
        return self.app

    def _launch(self, variant, env, log, args=()):
        exe = os.environ.get(self.VARIANTS[variant])
        if not exe:
            raise HarnessError(f"{self.VARIANTS[variant]} is not set")
        # A fresh home and XDG directories for every instance.
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=self.root))
        run_env = dict(self.env, HOME=str(self.home), DBUS_SESSION_BUS_ADDRESS=self.probe.bus,
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=str(self.home / ".config"),
                       XDG_DATA_HOME=str(self.home / ".data"),
                       XDG_CACHE_HOME=str(self.home / ".cache"),
                       XDG_STATE_HOME=str(self.home / ".state"))
        run_env.update(self.desktop_env)
        run_env.update(env or {})
        for name in [k for k, v in run_env.items() if v is None]:
            del run_env[name]
        self.log = Path(log) if log else harness.artifacts_dir() / "qt-last-launch.log"
        with open(self.log, "wb") as out:
            self.app = subprocess.Popen([exe, *args], env=run_env, stdout=out, stderr=subprocess.STDOUT,
                                        preexec_fn=harness._die_with_parent, cwd=self.home)
        return exe

    def start_without_window(self, variant, env):
        self._launch(variant, env, None)
        self.window_id = None
        reply = self.request("app-windows", self.app.pid, harness.WINDOW_DEADLINE * 1000,
                             timeout=harness.WINDOW_DEADLINE + 30)
        self.windows_at_start = reply["windows"]
        return [self._report(w) for w in reply["windows"] if w["children"] < len(LAYOUT)]

    def x_window(self):
        return self.window_id

    def main_window_shown(self):
        windows = self.request("app-windows", self.app.pid, 1000)["windows"]
        return any(w["children"] >= len(LAYOUT) for w in windows)

    @staticmethod
    def _report(window):
        ok = next((b["rect"] for b in window["buttons"]), None)
        return {"texts": window["texts"], "caption": window["caption"], "owner": None,
                "ok": (ok["x"] + ok["w"] // 2, ok["y"] + ok["h"] // 2) if ok else None}

    def _x_window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                             env=self.env, capture_output=True, text=True, timeout=20)
        # Bottom to top: the main window was mapped before any message box.
        ids = out.stdout.split()
        return ids[0] if ids else None

    def stop(self):
        if self.app is not None:
            if self.app.poll() is None:
                self.app.kill()
            self.app.wait()
            self.app = None

    def close(self):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        from Xlib import X, protocol
        d = self.xlib()
        window = d.create_resource_object("window", int(self.window_id))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.flush()

    @contextlib.contextmanager
    def desktop(self, screen=None, env=None, qt6ct=None, desktop_fonts=False):
        """A display of its own (when screen is given); env for the instances;
        qt6ct: {section: {key: value}} of a qt6ct.conf that qt6ct, as the
        platform theme, reads as a desktop's settings; desktop_fonts: the
        machine's fonts, not the tests' FONTCONFIG_FILE."""
        display, own_env = self.display, self.env
        extra = dict(env or {})
        if desktop_fonts:
            extra["FONTCONFIG_FILE"] = None
        new_display = None
        try:
            if qt6ct is not None:
                config = Path(tempfile.mkdtemp(prefix="qt6ct-", dir=self.root))
                (config / "qt6ct").mkdir()
                lines = []
                for section, values in qt6ct.items():
                    lines.append(f"[{section}]")
                    lines += [f"{k}={v}" for k, v in values.items()]
                (config / "qt6ct" / "qt6ct.conf").write_text("\n".join(lines) + "\n")
                extra.update(QT_QPA_PLATFORMTHEME="qt6ct", XDG_CONFIG_HOME=str(config))
            if screen is not None:
                new_display = harness.Display(screen)
                self.display = new_display
                self.env = dict(own_env, DISPLAY=new_display.name)
                self._xlib = None
            self.desktop_env = extra
            yield self
        finally:
            self.stop()
            self.desktop_env = {}
            if new_display is not None:
                if self._xlib is not None:
                    self._xlib.close()
                    self._xlib = None
                new_display.stop()
            self.display, self.env = display, own_env

    def outer_rect(self):
        return self.x_outer_rect(self.window_id)

    def work_area(self):
        # No window manager on the test's display: no panel, and so no
        # _NET_WORKAREA; the work area is the whole screen.
        return (0, 0, *self.x_screen_size())

    def _wm_state(self, state):
        """What a window manager does to iconify (3) or restore (1) a window
        (ICCCM 4.1.4): WM_STATE, then unmapped or mapped. The test's display
        runs none, so the driver does it."""
        d = self.xlib()
        w = d.create_resource_object("window", int(self.window_id))
        wm_state = d.intern_atom("WM_STATE")
        w.change_property(wm_state, wm_state, 32, [state, 0])
        if state == 3:
            w.unmap()
        else:
            w.map()
        d.sync()

    def minimise(self):
        self._wm_state(3)

    def restore(self):
        self._wm_state(1)

    def minimised(self):
        from Xlib import X
        w = self.xlib().create_resource_object("window", int(self.window_id))
        return w.get_attributes().map_state == X.IsUnmapped

    def set_caret(self, name, position):
        self.request("set-caret", name, position)

    def written(self):
        """Every file and folder under the instance's fresh home."""
        return sorted(str(p.relative_to(self.home)) for p in self.home.rglob("*"))

    # ---- reading
    def window(self):
        return self.request("window")

    def caption(self):
        return self.window()["caption"]

    def client_rect(self):
        r = self.window()["rect"]
        return r["x"], r["y"], r["w"], r["h"]

    def controls(self):
        return self.request("controls")["controls"]

    def rects(self):
        cx, cy, _, _ = self.client_rect()
        return {name: (c["rect"]["x"] - cx, c["rect"]["y"] - cy, c["rect"]["w"], c["rect"]["h"])
                for name, c in self.controls().items()}

    def text(self, name):
        reply = self.request("text", name, timeout=60)
        if reply["text"] is None:  # a label: its caption is its accessible name
            return reply["name"]
        # A multi-line box's line breaks are paragraphs, LF in AT-SPI; a
        # single-line box holds what it was given.
        return lf_to_crlf(reply["text"]) if reply["multi_line"] else reply["text"]

    def caret(self, name):
        return self.request("caret", name, timeout=60)["caret"]

    def accessible_value(self, name):
        # What a screen reader reads of a box is its AT-SPI text.
        return self.text(name)

    def accessible_caret(self, name):
        """The caret as a screen reader hears it (a line break counts one)."""
        return self.request("text", name, timeout=60)["caret"]

    def focus(self):
        return self.request("focus")["name"]

    def editable(self, name):
        c = self.controls()[name]
        return c["editable"] and not c["read_only"]

    def accessible(self, name):
        acc = self.request("accessible", name)
        # Qt offers every focusable widget a SetFocus action besides its own.
        return {"name": acc["name"], "description": acc["description"],
                "role": acc["role"], "actions": [a for a in acc["actions"] if a != "SetFocus"],
                "focused": acc["focused"], "read_only": acc["read_only"]}

    def press(self, name):
        reply = self.request("press", name)
        if not reply["done"] or reply["action"] != "Press":
            raise HarnessError(f"{name}'s Press action: {reply}")

    def answers(self):
        try:
            self.probe.request("window", timeout=10)
            return True
        except HarnessError:
            return False

    def reports(self):
        return [self._report(d) for d in self.request("dialogs")["dialogs"]]

    def poke(self):
        count = self.request("text", "Text1")["count"]
        self.request("insert", "Text1", count, "zz")
        self.request("set-caret", "Text1", 0)
        self.request("press", "Command1")

    # ---- clipboard: X's own
    def set_clipboard(self, text):
        self.x_set_clipboard(text)

    def set_clipboard_generated(self, n, line):
        self.x_set_clipboard(harness.generated_text(n, line))

    def clipboard(self):
        return self.x_clipboard()

    def can_read(self, text):
        return "\0" not in text  # D-Bus strings hold no NUL: the text stops there

    def prime_clipboard(self):
        self.x_set_clipboard(ONE_PIXEL_PNG, "image/png")

    def clipboard_leftovers(self):
        return [t for t in self.x_clipboard_targets() if t.startswith("image/")]

    def clipboard_owned(self):
        d = self.xlib()
        owner = d.get_selection_owner(d.intern_atom("CLIPBOARD"))
        if owner == 0 or owner is None:
            return False
        return self._window_pid(owner) == self.pid

    def _window_pid(self, window):
        from Xlib.ext import res
        d = self.xlib()
        ids = d.res_query_client_ids([{"client": window.id, "mask": res.LocalClientPIDMask}])
        return next((i.value[0] for i in ids.ids if i.value), None)


def driver_for(runtime):
    return {"win32": Win32Driver, "qt": AtspiDriver, "web": WebDriver}[runtime]()


# ======================================================================
class WebDriver(Driver):
    """The page (build/web/ui/web/site, LETTRIMO_WEB_SITE) in a headless
    Chromium of the driver's own, fed real input through WebDriver actions
    (ChromeDriver turns them into the browser's own input events) and read
    from the page: its elements, the browser's accessibility tree (CDP),
    its pixels (a screenshot), its clipboard (the Clipboard API, which the
    driver is granted). "The screen" is the page's viewport, in CSS pixels
    at a devicePixelRatio of 1; each case opens the page in a new tab, and
    closing the tab is closing the window."""

    runtime = "web"
    VARIANTS = {"main": "LETTRIMO_WEB_SITE", "faults": "LETTRIMO_WEB_FAULTS_SITE",
                "leaky": "LETTRIMO_WEB_LEAKY_SITE"}
    # xdotool's names of the keys the cases press, as WebDriver's keys.
    KEYS = {"Home": "\ue011", "End": "\ue010", "Left": "\ue012", "Right": "\ue014",
            "Up": "\ue013", "Down": "\ue015", "Return": "\ue007", "Tab": "\ue004",
            "Escape": "\ue00c", "BackSpace": "\ue003", "Delete": "\ue017", "space": " ",
            "Prior": "\ue00e", "Next": "\ue00f", "Insert": "\ue016"}
    MODIFIERS = {"ctrl": "\ue009", "shift": "\ue008", "alt": "\ue00a"}

    def __init__(self):
        super().__init__()
        import browser
        self.browser_module = browser
        self.site = os.environ.get(self.VARIANTS["main"])
        if not self.site:
            raise HarnessError(f"{self.VARIANTS['main']} is not set")
        # One server for every build's site: the folder that holds them all.
        sites = [Path(os.environ[v]).resolve() for v in self.VARIANTS.values()
                 if os.environ.get(v)]
        self.served = Path(os.path.commonpath(sites))
        self.b = None
        self.tab = None
        self.app = None
        self._open_browser(None)

    def _open_browser(self, env):
        self.b = self.browser_module.Browser(
            self.served, width=640, height=480, env=env,
            extra_args=["--enable-precise-memory-info", "--force-device-scale-factor=1"])
        self.keeper = self.b.driver.current_window_handle  # holds the session open

    @contextlib.contextmanager
    def desktop(self, screen=None, desktop_fonts=False, **settings):
        """desktop_fonts: a browser that takes the machine's fonts, not the
        tests' own (FONTCONFIG_FILE); the page has no other desktop setting."""
        if screen or settings:
            raise HarnessError(f"the page's driver sets no {screen or settings}")
        if not desktop_fonts:
            yield
            return
        self.stop()
        self.b.close()
        self._open_browser({k: v for k, v in os.environ.items() if k != "FONTCONFIG_FILE"})
        try:
            yield
        finally:
            self.stop()
            self.b.close()
            self._open_browser(None)

    @property
    def running(self):
        """The tab is open and its program has not ended (its report is
        not dismissed)."""
        return self.tab is not None and self.tab in self.b.driver.window_handles and \
            not self._ended()

    @property
    def pid(self):
        raise HarnessError("the page has no process of its own")

    def has_variant(self, variant):
        return bool(os.environ.get(self.VARIANTS[variant]))

    def js(self, script, *args):
        return self.b.js(script, *args)

    def js_async(self, script, *args):
        return self.b.js_async(script, *args)

    def _page(self, variant, env):
        """The page's address: the fault build's site takes its plan
        (LETTRIMO_FAIL) in the query."""
        folder = Path(os.environ[self.VARIANTS[variant]]).resolve()
        page = Path(os.path.relpath(folder, self.served), "index.html").as_posix()
        if variant == "main":
            return page
        from urllib.parse import quote
        return f"{page}?fail={quote((env or {}).get('LETTRIMO_FAIL', ''))}"

    def _new_tab(self, variant, env, ready):
        self.stop()
        self.b.driver.switch_to.new_window("tab")
        self.tab = self.b.driver.current_window_handle
        # The page keeps the focus as a desktop's only window does: a
        # headless tab that is not in front would refuse the clipboard.
        self.b.cdp("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.b.open(self._page(variant, env), ready=ready)

    def start(self, variant="main", env=None, trace_gdi=False, **_):
        # Ready with the focus in the first box, or with a report that the
        # first tick brought up before.
        self._new_tab(variant, env, "return !!document.getElementById('Form1') && "
                                    "(document.getElementById('Text1') === document.activeElement"
                                    " || !!document.getElementById('RuntimeError'))")
        return self

    def start_without_window(self, variant, env):
        self._new_tab(variant, env, "return !!document.getElementById('RuntimeError')")
        return self.reports()

    def main_window_shown(self):
        return bool(self.js("var f = document.getElementById('Form1');"
                            "return !!(f && f.isConnected && !f.hidden)"))

    def stop(self):
        d = self.b.driver
        if self.tab is not None and self.tab in d.window_handles:
            d.switch_to.window(self.tab)
            d.close()
        self.tab = None
        d.switch_to.window(self.keeper)

    def close(self):
        """The tab's close: a page that asked before closing would keep it."""
        d = self.b.driver
        d.switch_to.window(self.tab)
        d.close()
        d.switch_to.window(self.keeper)

    def wait_exit(self, timeout):
        """0 once the tab has closed; 1 once the page has ended on a report."""
        def ended():
            if self.tab not in self.b.driver.window_handles:
                return "closed"
            return "reported" if self._ended() else None
        try:
            how = wait_until(ended, timeout, what="the page to end")
        except HarnessError:
            raise HarnessError(f"the page still runs {timeout} s later") from None
        if how == "closed":
            self.tab = None
            return 0
        return 1

    def shutdown(self):
        if getattr(self, "b", None) is not None:
            self.b.close()
            self.b = None
        super().shutdown()

    def _ended(self):
        return bool(self.js("return !!document.getElementById('Ended')"))

    # ---- reading the page
    def caption(self):
        return self.js("return document.title")

    def client_rect(self):
        r = self.js("var r = document.getElementById('Form1').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height]")
        return tuple(round(v) for v in r)

    def rects(self):
        got = self.js("""
            var f = document.getElementById('Form1').getBoundingClientRect(), out = {};
            for (var el of document.querySelectorAll('#Form1 > [id]')) {
              if (el.classList.contains('descriptions')) continue;
              var r = el.getBoundingClientRect();
              out[el.id] = [r.left - f.left, r.top - f.top, r.width, r.height];
            }
            return out;""")
        return {k: tuple(round(v) for v in r) for k, r in got.items()}

    def text(self, name):
        return self.js("""
            var el = document.getElementById(arguments[0]);
            if (el.localName === 'textarea') return el.value.replace(/\\n/g, '\\r\\n');
            if (el.localName === 'input') return el.value;
            return el.textContent;""", name)

    def caret(self, name):
        return self.js("""
            var el = document.getElementById(arguments[0]), at = el.selectionStart;
            if (el.localName !== 'textarea') return at;
            var v = el.value, n = 0;
            for (var i = v.indexOf('\\n'); i >= 0 && i < at; i = v.indexOf('\\n', i + 1)) ++n;
            return at + n;""", name)

    def set_caret(self, name, position):
        self.js("""
            var el = document.getElementById(arguments[0]), at = arguments[1], v = el.value, k = 0;
            if (el.localName === 'textarea')
              for (var i = 0; i < v.length && at > 0; ++i) { at -= v[i] === '\\n' ? 2 : 1; k = i + 1; }
            else k = at;
            el.setSelectionRange(k, k);""", name, position)

    def focus(self):
        return self.js("var a = document.activeElement;"
                       "return a && a.closest('#Form1') && a.id ? a.id : null")

    def editable(self, name):
        # The box's own lock: a report over the page makes no box read-only.
        return self.js("var el = document.getElementById(arguments[0]);"
                       "return !el.readOnly && !el.disabled", name)

    def answers(self):
        """Whether the page answers a script within 10 s."""
        import threading
        done = []
        t = threading.Thread(target=lambda: done.append(self.js("return 1")), daemon=True)
        t.start()
        t.join(10)
        return bool(done)

    def _ax_node(self, name):
        doc = self.b.cdp("DOM.getDocument", {"depth": 0})
        node = self.b.cdp("DOM.querySelector", {"nodeId": doc["root"]["nodeId"],
                                                "selector": f"#{name}"})
        tree = self.b.cdp("Accessibility.getPartialAXTree",
                          {"nodeId": node["nodeId"], "fetchRelatives": False})
        return tree["nodes"][0]

    ROLES = {"button": "push button", "textbox": "text", "generic": "label",
             "heading": "label", "paragraph": "label", "StaticText": "label"}

    def accessible(self, name):
        """The browser's accessibility tree: what a screen reader is given.
        A label's name is its text as the reader reads it: a generic
        element is named by nothing but its static text."""
        doc = self.b.cdp("DOM.getDocument", {"depth": 0})
        found = self.b.cdp("DOM.querySelector", {"nodeId": doc["root"]["nodeId"],
                                                 "selector": f"#{name}"})
        nodes = self.b.cdp("Accessibility.getPartialAXTree",
                           {"nodeId": found["nodeId"], "fetchRelatives": True})["nodes"]
        node = next(n for n in nodes if n.get("backendDOMNodeId") is not None and
                    not n.get("ignored") and n["role"]["value"] not in ("StaticText",) and
                    n.get("childIds") is not None and n is not None and
                    self._is_node(n, found))

        def value(n, key):
            v = n.get(key)
            return v.get("value") if v else None
        props = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}
        role = value(node, "role")
        spoken = value(node, "name") or ""
        if role == "generic" and not spoken:
            spoken = "".join(value(n, "name") or "" for n in nodes
                             if n.get("parentId") == node["nodeId"] and
                             value(n, "role") == "StaticText")
        return {"name": spoken, "description": value(node, "description") or "",
                "role": self.ROLES.get(role, role),
                # A button's default action is its press; nothing else has one.
                "actions": ["Press"] if role == "button" else [],
                "focused": bool(props.get("focused")), "read_only": bool(props.get("readonly"))}

    def _is_node(self, n, found):
        described = self.b.cdp("DOM.describeNode", {"nodeId": found["nodeId"]})
        return n["backendDOMNodeId"] == described["node"]["backendNodeId"]

    def accessible_value(self, name):
        node = self._ax_node(name)
        v = node.get("value", {}).get("value", "")
        return lf_to_crlf(v)

    def press(self, name):
        """A screen reader's press: the element's click with no mouse."""
        self.js("document.getElementById(arguments[0]).click()", name)

    def reports(self):
        """The report's title, its message, and where its OK button is."""
        got = self.js("""
            var d = document.getElementById('RuntimeError');
            if (!d || !d.open) return null;
            var r = document.getElementById('RuntimeError-ok').getBoundingClientRect();
            return [d.querySelector('h2').textContent,
                    document.getElementById('RuntimeError-message').textContent,
                    [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]];""")
        if got is None:
            return []
        return [{"caption": got[0], "texts": [got[1]], "ok": tuple(got[2])}]

    def poke(self):
        """As a screen reader's edits: the value changed and its input event
        raised, the caret set, Clear's click, none through the input devices
        (nor through the report's inert page)."""
        self.js("""
            var t = document.getElementById('Text1');
            t.value += 'zz';
            t.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: 'zz'}));
            t.setSelectionRange(0, 0);
            document.getElementById('Command1').click();""")

    def private_kb(self, pid=None):
        """The page's JavaScript heap and the program's linear memory."""
        self.b.cdp("HeapProfiler.collectGarbage")
        return self.js("return Math.round((performance.memory.usedJSHeapSize + "
                       "(typeof HEAP8 !== 'undefined' ? HEAP8.length : 0)) / 1024)")

    def resources(self):
        # What is left once the garbage is collected.
        self.b.cdp("HeapProfiler.collectGarbage")
        counters = self.b.cdp("Memory.getDOMCounters")
        # The page's own nodes: a textarea's editor under it keeps a node for
        # each run of its text, which grows and shrinks with the text.
        nodes = self.js("var w = document.createTreeWalker(document), n = 0;"
                        "while (w.nextNode()) ++n; return n")
        return {"private_kb": (self.private_kb(), 1024),
                "page_nodes": (nodes, 16),
                "event_listeners": (counters["jsEventListeners"], 16)}

    # ---- the clipboard: the browser's own
    def set_clipboard(self, text):
        self._clipboard_write("arguments[0]", text)

    def set_clipboard_generated(self, n, line):
        """harness.generated_text(n, line), made in the page."""
        self._clipboard_write("""(function (n, line) {
            var a = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';
            var body = line - 2, doubled = a.repeat(2 + Math.floor(body / a.length) + 1);
            var parts = [], total = 0;
            for (var k = 0; total < n; ++k) {
              var s = doubled.substr(k % a.length, body) + '\\r\\n';
              parts.push(s); total += s.length;
            }
            return parts.join('').substring(0, n);
          })(arguments[0], arguments[1])""", n, line)

    def _clipboard_write(self, expression, *args):
        err = self.js_async(f"""
            var done = arguments[arguments.length - 1];
            var text = {expression};
            navigator.clipboard.writeText(text).then(() => done(null), e => done(String(e)));
        """, *args)
        if err:
            raise HarnessError(f"the driver's clipboard write: {err}")

    def clipboard(self):
        """The clipboard's text; None when it holds none (emptied)."""
        got = self.js_async("""
            var done = arguments[arguments.length - 1];
            navigator.clipboard.read().then(function (items) {
              var item = items.find(i => i.types.indexOf('text/plain') >= 0);
              if (!item) return done([null]);
              item.getType('text/plain').then(b => b.text()).then(t => done([t]));
            }, e => done(null));""")
        return None if got is None else got[0]

    def clipboard_digest(self):
        """(UTF-16 units, CRC-32 of the UTF-16LE bytes), worked out in the page."""
        got = self.b.clipboard_digest()
        return None if got is None else tuple(got)

    def x_clipboard(self):
        return self.clipboard()

    def clipboard_owned(self):
        """A page owns nothing: what it wrote is the browser's clipboard's."""
        return True

    def prime_clipboard(self):
        err = self.js_async("""
            var done = arguments[arguments.length - 1];
            var bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
            var png = new Blob([bytes], {type: 'image/png'});
            navigator.clipboard.write([new ClipboardItem({'image/png': png})])
              .then(() => done(null), e => done(String(e)));""",
            __import__("base64").b64encode(ONE_PIXEL_PNG).decode())
        if err:
            raise HarnessError(f"priming the clipboard: {err}")

    def clipboard_leftovers(self):
        return self.js_async("""
            var done = arguments[arguments.length - 1];
            navigator.clipboard.read().then(items => done([].concat(...items.map(
              i => i.types.filter(t => t.startsWith('image/'))))), e => done([]));""")

    # ---- input: WebDriver actions, the browser's own input events
    def _actions(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.b.driver, duration=0)

    def _pointer(self):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        builder = ActionBuilder(self.b.driver, duration=0)
        return builder, builder.pointer_action

    BUTTONS = {1: 0, 2: 1, 3: 2}  # xdotool's left, middle, right as WebDriver's

    def _mouse(self, x, y, *steps):
        builder, p = self._pointer()
        p.move_to_location(int(x), int(y))
        for what, button in steps:
            if what == "down":
                p.pointer_down(self.BUTTONS[int(button)])
            elif what == "up":
                p.pointer_up(self.BUTTONS[int(button)])
            else:
                p.pause(button)
        builder.perform()

    def click(self, name, button=1, dx=None, dy=None):
        self._mouse(*self.point(name, dx, dy), ("down", button), ("up", button))

    def mouse_down(self, name, button=1, dx=None, dy=None):
        self._mouse(*self.point(name, dx, dy), ("down", button))
        self._held.add(("mouseup", str(button)))

    def mouse_up(self, button=1):
        builder, p = self._pointer()
        p.pointer_up(self.BUTTONS[int(button)])
        builder.perform()
        self._held.discard(("mouseup", str(button)))

    def type_unkeyed(self, text):
        self.type(text)  # WebDriver types any character of the BMP

    def type(self, text, delay_ms=20):
        a = self._actions()
        for part in text:
            a.send_keys(self.KEYS["Return"] if part == "\n" else part)
        a.perform()

    def _key_parts(self, key):
        *mods, name = key.split("+")
        return [self.MODIFIERS[m.lower()] for m in mods], self.KEYS.get(name, name)

    def key(self, *keys, delay_ms=30):
        a = self._actions()
        for key in keys:
            mods, k = self._key_parts(key)
            for m in mods:
                a.key_down(m)
            a.send_keys(k)
            for m in reversed(mods):
                a.key_up(m)
        a.perform()

    def key_down(self, key):
        mods, k = self._key_parts(key)
        a = self._actions()
        for m in mods:
            a.key_down(m)
        a.key_down(k).perform()
        self._held.add(("keyup", key))

    def key_up(self, key):
        mods, k = self._key_parts(key)
        a = self._actions().key_up(k)
        for m in reversed(mods):
            a.key_up(m)
        a.perform()
        self._held.discard(("keyup", key))

    def release_held(self):
        if self.b is None:
            return
        for action, what in sorted(self._held):
            try:
                if action == "mouseup":
                    self.mouse_up(int(what))
                else:
                    self.key_up(what)
            except Exception:  # the tab is gone: nothing is held there
                pass
        self._held = set()

    def xdotool(self, *args):
        """The few xdotool commands the cases give, as WebDriver actions:
        mousemove X Y, click [--repeat N] [--delay MS] B, mousedown B,
        mouseup B, sleep S, type [--delay MS] TEXT, key [--delay MS] KEY..."""
        args = [str(a) for a in args]
        at = None
        i = 0

        def options(i):
            found = {}
            while i < len(args) and args[i].startswith("--"):
                found[args[i]] = args[i + 1]
                i += 2
            return found, i
        while i < len(args):
            cmd = args[i]
            i += 1
            if cmd == "mousemove":
                at = (int(args[i]), int(args[i + 1]))
                i += 2
                self._mouse(*at)
            elif cmd == "click":
                opts, i = options(i)
                button = args[i]
                i += 1
                steps = []
                for n in range(int(opts.get("--repeat", 1))):
                    if n:
                        steps.append(("pause", int(opts.get("--delay", 100)) / 1000))
                    steps += [("down", button), ("up", button)]
                self._mouse(*at, *steps)
            elif cmd in ("mousedown", "mouseup"):
                self._mouse(*at, ("down" if cmd == "mousedown" else "up", args[i]))
                i += 1
            elif cmd == "sleep":
                time.sleep(float(args[i]))
                i += 1
            elif cmd == "type":
                _, i = options(i)
                self.type(args[i])
                i += 1
            elif cmd == "key":
                _, i = options(i)
                keys = []
                while i < len(args) and args[i] not in ("mousemove", "click", "type", "key",
                                                        "sleep", "mousedown", "mouseup"):
                    keys.append(args[i])
                    i += 1
                self.key(*keys)
            else:
                raise HarnessError(f"xdotool {cmd}: not a command the page's driver knows")

    # ---- pixels: a screenshot of the viewport
    def _shot(self, rect):
        import base64
        x, y, w, h = rect
        data = self.b.cdp("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}})
        return base64.b64decode(data["data"])

    def grab(self, rect):
        return png_rows(self._shot(rect))

    def pixel(self, x, y):
        return self.grab((x, y, 1, 1))[0][0]

    def screenshot(self, name, rect=None):
        path = harness.artifacts_dir() / f"{self.runtime}-{name}"
        path.write_bytes(self._shot(rect or self.client_rect()))
        return path


def png_rows(data):
    """Rows of (r, g, b) of a PNG as Chromium writes it (8-bit RGB or RGBA,
    not interlaced)."""
    import struct
    import zlib
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise HarnessError(f"PNG of depth {depth}, colour type {colour}")
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for r in range(height):
        line = raw[r * (stride + 1):(r + 1) * (stride + 1)]
        f, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if f == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif f == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif f == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(cur[i:i + 3]) for i in range(0, stride, step)])
        previous = cur
    return rows
