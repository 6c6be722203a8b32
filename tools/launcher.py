"""Starts Lettrimo's programs on a virtual display: the display and Wine
launcher that the end-to-end tests, scripts/run, the benchmarks and
scripts/readme-screenshot share.

Display: an Xvfb on a display number it picks itself (-displayfd).
Session: a Display, a Wine prefix (LETTRIMO_E2E_PREFIX, or a temporary one)
and one probe process that reads the window's state; launch() starts the
program and waits for its window.

Everything is torn down at exit, on failure too: the program, the probe,
every Wine process of the prefix (wineserver -k), the display, and a
temporary prefix. Children get SIGTERM if this process dies.

The command line:
  launcher.py make-prefix DIR | remove-prefix DIR | screenshot EXE PROBE PNG
  launcher.py xvfb -- COMMAND [ARGS...]   COMMAND on a display of its own
"""

import atexit
import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
SCRIPTS = REPO / "scripts"


class HarnessError(RuntimeError):
    pass


def _control_ids():
    """{name: id} of Form1's controls as child windows, from the C++ sources:
    the ControlId enumerators of ui/forms.h in creation order, numbered from
    kFirstControlId of ui/win32/control_ids.h."""
    forms = (REPO / "ui" / "forms.h").read_text()
    ids = (REPO / "ui" / "win32" / "control_ids.h").read_text()
    enum = re.search(r"enum class ControlId\b[^{]*\{(.*?)\};", forms, re.S)
    first = re.search(r"\bkFirstControlId\s*=\s*(\d+)\s*;", ids)
    if not enum or not first:
        raise HarnessError("ui/forms.h or ui/win32/control_ids.h no longer reads as expected")
    body = re.sub(r"//[^\n]*|/\*.*?\*/", "", enum.group(1), flags=re.S)
    names = [n.strip() for n in body.split(",") if n.strip()]
    if not all(re.fullmatch(r"[A-Za-z_]\w*", n) for n in names):
        raise HarnessError(f"ControlId has enumerators other than plain names: {names}")
    return {name: int(first.group(1)) + i for i, name in enumerate(names)}


CONTROL_IDS = _control_ids()
NAMES = {cid: name for name, cid in CONTROL_IDS.items()}
(COMMAND4, TEXT3, COMMAND3, COMMAND2, TEXT2, COMMAND1, TIMER, TEXT1, LABEL, LABEL2,
 LABEL1) = (CONTROL_IDS[n] for n in ("Command4", "Text3", "Command3", "Command2", "Text2",
                                     "Command1", "Timer", "Text1", "Label", "Label2", "Label1"))

# No Mono or Gecko prompts; no winemenubuilder, which writes menu entries and
# file types into the user's home at every start of a prefix's Wine and, as
# it makes a window, starts the desktop before start_desktop() can.
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}

# Seconds a launched program has to show its window: on a loaded 2-core
# machine Wine's start-up alone can take tens of seconds.
WINDOW_DEADLINE = 120


def _die_with_parent():
    """Runs in each child before exec: SIGTERM when the harness dies."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value, which it returns."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = predicate()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what} (last: {last!r})")
        time.sleep(interval)


def make_prefix(path, fresh=False):
    args = [str(SCRIPTS / "wine-prefix")] + (["--fresh"] if fresh else []) + [str(path)]
    subprocess.run(args, check=True, timeout=400)


def _reg_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def set_user_values(prefix, values):
    """Writes values into the HKEY_CURRENT_USER of a prefix whose Wine is not
    running, straight into its user.reg, which its wineserver reads when it
    starts: a `wine reg add` a value costs a Wine start, seconds on a loaded
    machine. values: [(key, name, str for REG_SZ or int for REG_DWORD)],
    key as under HKCU ("Control Panel\\Colors")."""
    path = Path(prefix) / "user.reg"
    lines = path.read_text(encoding="utf-8").split("\n")
    for key, name, data in values:
        header = "[" + key.replace("\\", "\\\\") + "]"
        entry = _reg_quote(name) + "=" + (f"dword:{data:08x}" if isinstance(data, int)
                                          else _reg_quote(data))
        start = next((i for i, line in enumerate(lines)
                      if line.lower().startswith(header.lower() + " ")
                      or line.lower() == header.lower()), None)
        if start is None:
            # A key of its own at the end; 0: no time of last change.
            if lines and lines[-1] == "":
                lines.pop()
            lines += ["", f"{header} 0", entry, ""]
            continue
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")),
                   len(lines))
        prefix_of_name = _reg_quote(name).lower() + "="
        at = next((i for i in range(start + 1, end) if lines[i].lower().startswith(prefix_of_name)),
                  None)
        if at is not None and not lines[at].endswith("\\"):
            lines[at] = entry
        elif at is not None:
            raise HarnessError(f"{path}: {key}\\{name} spans lines; left alone")
        else:
            last = end
            while last > start + 1 and lines[last - 1] == "":
                last -= 1
            lines.insert(last, entry)
    path.write_text("\n".join(lines), encoding="utf-8")


# The key of a prefix's font replacements (scripts/wine-prefix): Tahoma as
# DejaVu Sans.
FONT_REPLACEMENTS = r"Software\Wine\Fonts\Replacements"


def use_desktop_fonts(prefix):
    """Makes a prefix whose Wine is not running take its faces from the
    machine's fonts, as Wine's own set-up does: its font replacements go
    from its user.reg. Its programs must also run without the tests'
    FONTCONFIG_FILE (Surroundings(desktop_fonts=True))."""
    path = Path(prefix) / "user.reg"
    lines = path.read_text(encoding="utf-8").split("\n")
    header = ("[" + FONT_REPLACEMENTS.replace("\\", "\\\\") + "]").lower()
    start = next((i for i, line in enumerate(lines)
                  if line.lower() == header or line.lower().startswith(header + " ")), None)
    if start is None:
        return
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    del lines[start:end]
    path.write_text("\n".join(lines), encoding="utf-8")


def kill_wineserver(prefix):
    env = dict(os.environ, WINEPREFIX=str(prefix), **WINE_ENV)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL, timeout=30)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL, timeout=30)


def remove_prefix(path):
    path = Path(path)
    if path.exists():
        kill_wineserver(path)
    shutil.rmtree(path, ignore_errors=True)
    Path(str(path) + ".lock").unlink(missing_ok=True)


class Display:
    """Xvfb on a display number it picks itself (-displayfd). It keeps its
    state when its last client leaves (-noreset): a program started just
    then would otherwise meet a server in the middle of its reset."""

    def __init__(self, screen="1280x1024x24", timeout=60):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        os.close(write_fd)
        # Xvfb writes the number, then a newline: closing the pipe before the
        # newline arrives kills it ("Cannot write display number").
        answer = _read_line(read_fd, timeout)
        number = answer.decode().strip()
        if not answer.endswith(b"\n") or not number.isdigit():
            self.stop()
            raise HarnessError(f"Xvfb did not give its display number in {timeout} s "
                               f"(it wrote {answer!r}, exit code {self.proc.poll()})")
        self.name = ":" + number

    def stop(self):
        _end(self.proc)


class Bus:
    """A D-Bus session bus of its own (dbus-daemon --session), for one
    display's programs: nothing they say reaches the desktop's bus."""

    def __init__(self, env, timeout=60):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
            env=env, pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        os.close(write_fd)
        answer = _read_line(read_fd, timeout)
        self.address = answer.decode().strip()
        if not answer.endswith(b"\n") or not self.address:
            self.stop()
            raise HarnessError(f"dbus-daemon did not give its address in {timeout} s "
                               f"(it wrote {answer!r}, exit code {self.proc.poll()})")

    def stop(self):
        _end(self.proc)


def _read_line(fd, timeout):
    """What a child writes on fd up to its first newline (or until it closes
    fd, or timeout seconds pass); closes fd."""
    answer = b""
    deadline = time.monotonic() + timeout
    try:
        while not answer.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(fd, 256) if ready else b""
            if not chunk:
                break
            answer += chunk
    finally:
        os.close(fd)
    return answer


def _end(proc):
    """Ends a child by its process id: SIGTERM, then SIGKILL."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# What a program on a display of its own must not take from the desktop it
# was started from: its display and bus are its own, its look is Qt's own.
# cmake/test_environment.cmake leaves the same out of the offscreen Qt tests.
# Its fonts are the tests' own where CTest sets FONTCONFIG_FILE (the same
# file).
DESKTOP_VARIABLES = ("XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "XDG_RUNTIME_DIR", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                     "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE",
                     "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID")


class Surroundings:
    """A display, a session bus and an XDG_RUNTIME_DIR of its own; env is
    the environment for programs that run in them. stop() ends both
    processes by their process ids and removes the folder.
    desktop_fonts: the machine's fonts, not the tests' FONTCONFIG_FILE."""

    def __init__(self, screen=None, desktop_fonts=False):
        self.display = self.bus = None
        self.runtime_dir = Path(tempfile.mkdtemp(prefix="lettrimo-runtime-"))  # mode 0700
        try:
            self.display = Display(*([screen] if screen else []))
            self.env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
            if desktop_fonts:
                self.env.pop("FONTCONFIG_FILE", None)
            self.env.update(DISPLAY=self.display.name, XDG_RUNTIME_DIR=str(self.runtime_dir))
            self.bus = Bus(self.env)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.bus:
            self.bus.stop()
            self.bus = None
        if self.display:
            self.display.stop()
            self.display = None
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


def run_on_display(command):
    """Runs command in Surroundings of its own and returns its exit code;
    then ends the Wine processes of $WINEPREFIX, if one is set (they hold
    the display), the bus and the display. With $WINEPREFIX and
    $LETTRIMO_PROBE set, the prefix's desktop is started first."""
    around = Surroundings()
    try:
        probe, prefix = os.environ.get("LETTRIMO_PROBE"), os.environ.get("WINEPREFIX")
        if probe and prefix:
            make_prefix(prefix)
            start_desktop(probe, dict(around.env, **WINE_ENV))
        proc = subprocess.Popen(command, env=around.env, preexec_fn=_die_with_parent)
        try:
            code = proc.wait()
        except BaseException:
            _end(proc)
            raise
        return code if code >= 0 else 128 - code
    finally:
        prefix = os.environ.get("WINEPREFIX")
        if prefix and Path(prefix).exists():
            kill_wineserver(prefix)
        around.stop()


def start_desktop(probe_exe, env):
    """Starts the Wine desktop of env's prefix, if none runs, and waits for
    it as long as a loaded machine needs: the first window of a prefix
    would start it too, but Wine waits only 10 s for it, and a process
    whose wait ran out can make no window at all."""
    limit = WINDOW_DEADLINE
    proc = subprocess.Popen(["wine", str(probe_exe), "start-desktop", str(limit * 1000)],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
    # The answer, then the probe's exit: not the end of its output, which
    # a wineserver that it started holds open.
    answer = _read_line(os.dup(proc.stdout.fileno()), limit + 60)
    proc.stdout.close()
    try:
        code = proc.wait(60)
    except subprocess.TimeoutExpired:
        _end(proc)
        code = None
    try:
        reply = json.loads(answer.decode("utf-8", "replace"))
    except ValueError:
        reply = {"error": f"the probe answered {answer!r}"}
    if not reply.get("ok"):
        raise HarnessError(f"Wine's desktop did not start: {reply.get('error')} "
                           f"(the probe's exit code: {code})")
    return reply


class Probe:
    """One `probe serve` process; request() sends a command, returns its JSON."""

    def __init__(self, exe, env):
        self.exe, self.env = str(exe), env
        self.proc = None

    def _start(self):
        start_desktop(self.exe, self.env)
        self.proc = subprocess.Popen(
            ["wine", self.exe, "serve"], env=self.env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        self._buffer = b""

    @staticmethod
    def _escape(arg):
        return (str(arg).replace("\\", "\\\\").replace("\t", "\\t")
                .replace("\n", "\\n").replace("\r", "\\r"))

    def ensure(self):
        """Starts the probe, and with it the prefix's desktop, unless it runs."""
        if self.proc is None or self.proc.poll() is not None:
            self._start()

    def send(self, *args):
        """Sends a command; reply(timeout) then reads its answer."""
        self.ensure()
        line = "\t".join(self._escape(a) for a in args) + "\n"
        self.proc.stdin.write(line.encode("utf-8"))
        self.proc.stdin.flush()

    def reply(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(left, 0))
            if not ready:
                self.stop()
                raise HarnessError(f"probe gave no answer in {timeout} s")
            chunk = os.read(fd, 65536)
            if not chunk:
                self.stop()
                raise HarnessError("probe ended")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def request(self, *args, timeout=30.0):
        self.send(*args)
        return self.reply(timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class App:
    """One running instance of the program, as a Wine process."""

    def __init__(self, session, proc, window):
        self.session, self.proc, self.window = session, proc, window

    @property
    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit code, once the process has ended within timeout seconds."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program still runs {timeout} s later") from None

    def stop(self):
        """Ends the instance however it is: closes the window, then kills."""
        if self.running:
            try:
                self.session.probe_raw("close")
                self.proc.wait(5)
            except (HarnessError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        # The next instance must not find this one's window.
        wait_until(lambda: not self.session.probe_raw("window")["ok"], 10, what="window gone")


class Session:
    _shared = None
    _failed = None

    @classmethod
    def shared(cls):
        """The session of this test process, started on first use."""
        if cls._failed:
            raise HarnessError(f"the session could not start: {cls._failed}")
        if cls._shared is None:
            try:
                cls._shared = cls()
            except Exception as e:
                cls._failed = str(e)  # the next tests fail at once
                raise
            atexit.register(cls._shared.stop)
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(sig, lambda n, f: sys.exit(128 + n))
        return cls._shared

    def __init__(self, probe_exe=None, prefix=None, screen=None, copy=True,
                 desktop_fonts=False):
        """prefix (or LETTRIMO_E2E_PREFIX) is a made prefix that the session
        copies and works in, so that no other session shares its Wine
        processes, registry or clipboard; without one it makes its own.
        copy=False: the session works in prefix itself, a copy that its
        caller made for it and removes.
        screen: the display's size, "WxHxDEPTH" (Display's default if none).
        desktop_fonts: Wine takes its faces from the machine's fonts, as a
        user's Wine does, not from the tests' (see use_desktop_fonts)."""
        self.probe_exe = Path(probe_exe or _env_path("LETTRIMO_PROBE"))
        self.screen = screen
        self.desktop_fonts = desktop_fonts
        self.around = None
        self.probe = None
        given = prefix or os.environ.get("LETTRIMO_E2E_PREFIX")
        self.own_prefix = copy or not prefix
        self.prefix = (Path(tempfile.mkdtemp(prefix="lettrimo-e2e-")) / "prefix"
                       if self.own_prefix else Path(prefix))
        try:
            if not self.own_prefix:
                make_prefix(self.prefix)
            elif given:
                make_prefix(given)
                shutil.copytree(given, self.prefix, symlinks=True)
            else:
                make_prefix(self.prefix)
            if desktop_fonts:
                use_desktop_fonts(self.prefix)
            self._start_display_and_desktop()
        except BaseException:
            self.stop()
            raise

    @property
    def display(self):
        return self.around.display if self.around else None

    def stop(self):
        if self.probe:
            self.probe.stop()
            self.probe = None
        # Every Wine process of the prefix, including any instance left behind.
        if self.prefix.exists():
            kill_wineserver(self.prefix)
        if self.around:
            self.around.stop()
            self.around = None
        if self.own_prefix:
            shutil.rmtree(self.prefix.parent, ignore_errors=True)
            self.own_prefix = False

    def _start_display_and_desktop(self):
        """Starts the display and the prefix's Wine desktop (the probe starts
        it first, see start_desktop), and makes sure that windows can be
        created."""
        self.around = Surroundings(self.screen, self.desktop_fonts)
        self.env = dict(self.around.env, WINEPREFIX=str(self.prefix), **WINE_ENV)
        self.probe = Probe(self.probe_exe, self.env)
        reply = self.probe_raw("desktop", timeout=90)
        if not reply["ok"]:
            raise HarnessError(f"no window can be made on Wine's desktop: {reply['error']}")

    def probe_raw(self, *args, timeout=30.0):
        return self.probe.request(*args, timeout=timeout)

    def launch(self, exe=None, args=(), before_window=None, log=None, env_extra=None):
        """Starts the program and waits for its window.

        before_window, if given, runs after the process starts and before the
        window is waited for (to catch what happens at start-up). env_extra
        adds to or overrides the environment of this instance alone."""
        exe = Path(exe or _env_path("LETTRIMO_EXE"))
        # The program's own output and Wine's diagnostics, for when it fails.
        log = Path(log) if log else artifacts_dir() / "last-launch.log"
        env = dict(self.env, WINEDEBUG="-all,err+winediag")
        env.update(env_extra or {})
        self.probe.ensure()  # the desktop runs before the program starts
        with open(log, "wb") as out:
            proc = subprocess.Popen(["wine", str(exe), *args], env=env, stdout=out,
                                    stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        try:
            early = before_window() if before_window else None
            # A loaded machine can take a minute to start a Wine program.
            deadline = time.monotonic() + WINDOW_DEADLINE
            while True:
                window = self.probe_raw("wait-window", 500, timeout=60)
                if window["ok"]:
                    break
                code = proc.poll()
                if code is not None or time.monotonic() > deadline:
                    ended = (f"; it ended with exit code {code}" if code is not None else
                             f" in {WINDOW_DEADLINE} s; it still runs")
                    tail = log.read_bytes()[-2000:].decode("utf-8", "replace").strip()
                    raise HarnessError(f"{exe.name} showed no window{ended} (last probe answer: "
                                       f"{window.get('error')}); its output ({log}):\n"
                                       f"{tail or '(none)'}")
        except BaseException:
            proc.kill()
            proc.wait()
            raise
        app = App(self, proc, window)
        app.early = early
        return app

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=60)

    def screenshot(self, path, rect=None):
        """Saves the screen, or rect = (x, y, w, h) of it, as a PNG."""
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        crop = ["-crop", "{2}x{3}+{0}+{1}".format(*rect)] if rect else []
        subprocess.run(["import", "-window", "root", *crop, "+repage", str(path)],
                       env=self.env, check=True, timeout=60)
        return Path(path)


def _env_path(name):
    value = os.environ.get(name)
    if not value:
        raise HarnessError(f"{name} is not set (CTest sets it; see tools/launcher.py)")
    return value


def window_rect(window):
    """(x, y, w, h) of a probe "window" answer's frame: Wine draws the frame
    itself (its windows are unmanaged)."""
    r = window["window_rect"]
    return r["x"], r["y"], r["w"], r["h"]


def artifacts_dir():
    """Where screenshots go: under the build tree."""
    d = Path(os.environ.get("LETTRIMO_E2E_ARTIFACTS") or REPO / "build" / "e2e-artifacts")
    d.mkdir(parents=True, exist_ok=True)
    return d


def _main(argv):
    usage = ("usage: launcher.py make-prefix DIR | remove-prefix DIR | screenshot EXE PROBE PNG"
             " | xvfb -- COMMAND [ARGS...]")
    if len(argv) >= 3 and argv[:2] == ["xvfb", "--"]:
        for sig in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, lambda n, f: sys.exit(128 + n))
        return run_on_display(argv[2:])
    if len(argv) == 2 and argv[0] == "make-prefix":
        make_prefix(argv[1], fresh=True)
    elif len(argv) == 2 and argv[0] == "remove-prefix":
        remove_prefix(argv[1])
    elif len(argv) == 4 and argv[0] == "screenshot":
        exe, probe_exe, png = argv[1:]
        session = Session(probe_exe=probe_exe)
        try:
            app = session.launch(exe=exe)
            # Past the first ticks and the first paint; a shot is wanted even
            # when the counter misbehaves.
            try:
                wait_until(lambda: session.probe_raw("text", LABEL1).get("text") == "Characters: 0",
                           5, what="the first tick")
            except HarnessError as e:
                print(f"harness: {e}", file=sys.stderr)
            time.sleep(0.5)
            session.screenshot(png, window_rect(session.probe_raw("window")))
            app.stop()
        finally:
            session.stop()
        print(png)
    else:
        print(usage, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
