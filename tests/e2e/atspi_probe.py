"""Reads a Qt window through AT-SPI, as a screen reader does: the Qt
counterpart of probe.exe, and driven the same way (one JSON answer a line,
on the pipe LETTRIMO_ATSPI_FD names, for each tab-separated command on
standard input).

Runs inside its own D-Bus session (drivers.py starts it with
dbus-run-session); its first line gives that session's address, for the
program under test to join. Needs the system's Python (pyatspi).

The window's controls carry no names that AT-SPI shows (Qt 6.4 exposes no
object name), so they are told apart the way the window description lays
them out: for each AT-SPI role, the controls of that role in reading order
(top to bottom, then left to right) are paired with the described controls
of that role in the same order. A control out of its place still gets its
name, and the rectangle check then shows where it is.

Each command line starts with a serial number, which its answer repeats (an
answer that came too late is then told apart). Commands (ARGs are
tab-separated; texts escaped as in probe.exe):
  layout JSON           the described controls: [[name, role, y, x], ...]
  app PID               waits for the program's window; {"ok", "ms"}
  app-windows PID       waits for any top-level window of the process: all of them
  window                caption and frame extents on the screen
  controls              every described control: role, screen rect, states
  text NAME             AT-SPI text (LF breaks), caret (a break counts one)
  caret NAME            the caret as SelStart counts it (a break counts two)
  text-range NAME A B   part of a text
  focus                 the name of the control with the keyboard focus
  dialogs               the program's other top-level windows: texts, buttons
  insert NAME POS TEXT  EditableText.insertText
  set-caret NAME POS    Text.setCaretOffset
  press NAME            the control's first action (a button's Press)
  accessible NAME       what a screen reader hears: name, description,
                        role, action names
"""

import json
import os
import sys
import time

import pyatspi

LABEL_ROLES = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC}


class Probe:
    def __init__(self):
        self.layout = []
        self.app = None
        self.frame = None
        self.by_name = {}

    # ---- finding the window
    def cmd_layout(self, description):
        self.layout = json.loads(description)
        return {}

    def cmd_app(self, pid, timeout_ms="10000"):
        pid = int(pid)
        started = time.monotonic()
        deadline = started + int(timeout_ms) / 1000
        self.app = self.frame = None
        self.by_name = {}
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                try:
                    app = desktop.getChildAtIndex(i)
                    if app is not None and app.get_process_id() == pid:
                        frame = self._main_frame(app)
                        if frame is not None:
                            self.app, self.frame = app, frame
                            self._name_controls()
                            return {"ms": round((time.monotonic() - started) * 1000)}
                except Exception:  # an application leaving the bus
                    continue
            time.sleep(0.01)
        raise RuntimeError(f"no window of process {pid} on the accessibility bus")

    def cmd_app_windows(self, pid, timeout_ms="10000"):
        """Waits for process pid on the bus with a top-level window; gives
        each: its role, caption, child count, texts and buttons."""
        pid = int(pid)
        deadline = time.monotonic() + int(timeout_ms) / 1000
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                try:
                    app = desktop.getChildAtIndex(i)
                    if app is None or app.get_process_id() != pid or app.childCount == 0:
                        continue
                    windows = []
                    for j in range(app.childCount):
                        top = app.getChildAtIndex(j)
                        texts, buttons = [], []
                        self._collect(top, texts, buttons)
                        windows.append({"role": top.getRoleName(), "caption": self._name(top),
                                        "children": top.childCount, "texts": texts,
                                        "buttons": buttons})
                    return {"windows": windows}
                except Exception:  # an application leaving the bus
                    continue
            time.sleep(0.01)
        raise RuntimeError(f"no window of process {pid} on the accessibility bus")

    def _main_frame(self, app):
        """The top-level window that holds the described controls."""
        wanted = len(self.layout)
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is not None and top.childCount >= wanted:
                return top
        return None

    def _name_controls(self):
        children = [self.frame.getChildAtIndex(i) for i in range(self.frame.childCount)]
        found = {}
        for child in children:
            role = self._role_key(child)
            ext = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            found.setdefault(role, []).append(((ext.y, ext.x), child))
        described = {}
        for name, role, y, x in self.layout:
            described.setdefault(role, []).append(((y, x), name))
        self.by_name = {}
        for role, names in described.items():
            names.sort()
            have = sorted(found.get(role, []), key=lambda item: item[0])
            if len(have) != len(names):
                raise RuntimeError(f"{len(have)} controls of role {role}, described {len(names)}")
            for (_, name), (_, acc) in zip(names, have):
                self.by_name[name] = acc

    @staticmethod
    def _role_key(acc):
        role = acc.getRole()
        if role in LABEL_ROLES:
            return "label"
        if role == pyatspi.ROLE_PUSH_BUTTON:
            return "button"
        if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT):
            return "text"
        return acc.getRoleName()

    def control(self, name):
        if name not in self.by_name:
            raise RuntimeError(f"no control {name}")
        return self.by_name[name]

    # ---- reading
    @staticmethod
    def _rect(acc):
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return {"x": e.x, "y": e.y, "w": e.width, "h": e.height}

    @staticmethod
    def _states(acc):
        s = acc.getState()
        return {"focused": s.contains(pyatspi.STATE_FOCUSED),
                "editable": s.contains(pyatspi.STATE_EDITABLE),
                "read_only": s.contains(pyatspi.STATE_READ_ONLY),
                "multi_line": s.contains(pyatspi.STATE_MULTI_LINE),
                "focusable": s.contains(pyatspi.STATE_FOCUSABLE),
                "visible": s.contains(pyatspi.STATE_VISIBLE),
                "enabled": s.contains(pyatspi.STATE_ENABLED)}

    @staticmethod
    def _name(acc):
        acc.clear_cache()  # names change (a label's caption) without asking
        return acc.name

    def cmd_window(self):
        acc = self.frame
        return {"caption": self._name(acc), "rect": self._rect(acc), "pid": acc.get_process_id()}

    def cmd_controls(self):
        out = {}
        for name, acc in self.by_name.items():
            entry = {"role": acc.getRoleName(), "rect": self._rect(acc), "name": self._name(acc),
                     **self._states(acc)}
            out[name] = entry
        return {"controls": out}

    def cmd_text(self, name):
        acc = self.control(name)
        if "Text" not in acc.get_interfaces():
            return {"text": None, "caret": None, "name": self._name(acc)}
        text = acc.queryText()
        return {"text": text.getText(0, -1), "caret": text.caretOffset,
                "count": text.characterCount, "name": self._name(acc),
                "multi_line": acc.getState().contains(pyatspi.STATE_MULTI_LINE)}

    def cmd_caret(self, name):
        """The caret as SelStart counts it: Qt's AT-SPI offsets count UTF-16
        code units and a line break (LF) as one; SelStart counts it as two.
        A single-line box has no line break: its offset is read alone, not
        the text before it (a megabyte over D-Bus)."""
        acc = self.control(name)
        text = acc.queryText()
        caret = text.caretOffset
        if not acc.getState().contains(pyatspi.STATE_MULTI_LINE):
            return {"caret": caret, "offset": caret}
        before = text.getText(0, caret)
        units = len(before.encode("utf-16-le", "surrogatepass")) // 2
        if units > caret:  # past the caret: a surrogate pair counted as one offset
            raise RuntimeError(f"caret {caret} and {units} code units before it")
        return {"caret": units + before.count("\n"), "offset": caret}

    def cmd_text_range(self, name, start, end):
        return {"text": self.control(name).queryText().getText(int(start), int(end))}

    def cmd_focus(self):
        for name, acc in self.by_name.items():
            if acc.getState().contains(pyatspi.STATE_FOCUSED):
                return {"name": name}
        return {"name": None}

    def cmd_dialogs(self):
        """Every top-level window of the program but the main one: a
        message box's texts and its buttons with their screen rects."""
        dialogs = []
        for i in range(self.app.childCount):
            top = self.app.getChildAtIndex(i)
            if top is None or self._same(top, self.frame):
                continue
            texts, buttons = [], []
            self._collect(top, texts, buttons)
            dialogs.append({"role": top.getRoleName(), "caption": self._name(top),
                            "texts": texts, "buttons": buttons})
        return {"dialogs": dialogs}

    @staticmethod
    def _same(a, b):
        try:
            return a.path == b.path and a.get_process_id() == b.get_process_id()
        except Exception:
            return a == b

    def _collect(self, acc, texts, buttons):
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is None:
                continue
            role = child.getRole()
            if role == pyatspi.ROLE_PUSH_BUTTON:
                buttons.append({"name": self._name(child), "rect": self._rect(child)})
            elif role in LABEL_ROLES:
                if self._name(child):
                    texts.append(self._name(child))
            self._collect(child, texts, buttons)

    # ---- acting from outside the input devices
    def cmd_insert(self, name, pos, text):
        ok = self.control(name).queryEditableText().insertText(int(pos), text, len(text))
        return {"done": bool(ok)}

    def cmd_set_caret(self, name, pos):
        return {"done": bool(self.control(name).queryText().setCaretOffset(int(pos)))}

    def cmd_accessible(self, name):
        acc = self.control(name)
        acc.clear_cache()
        actions = []
        if "Action" in acc.get_interfaces():
            action = acc.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        return {"name": acc.name, "description": acc.description, "role": acc.getRoleName(),
                "actions": actions, **self._states(acc)}

    def cmd_press(self, name):
        action = self.control(name).queryAction()
        return {"done": bool(action.doAction(0)), "action": action.getName(0)}


def unescape(arg):
    out, i = [], 0
    while i < len(arg):
        c = arg[i]
        if c == "\\" and i + 1 < len(arg):
            i += 1
            c = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(arg[i], arg[i])
        out.append(c)
        i += 1
    return "".join(out)


# How long a call to the program may take: libatspi's own limit (800 ms
# once the program has started) fails calls to a program that is busy on a
# loaded machine ("Did not receive a reply"), and an interface it could not
# list then reads as missing (NotImplementedError).
CALL_TIMEOUT_MS = 60_000


def serve():
    pyatspi.setTimeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
    probe = Probe()
    # Answers go to a pipe of their own: the bus's daemons, started on
    # demand, write their greetings to the standard output they inherit.
    out = os.fdopen(int(os.environ["LETTRIMO_ATSPI_FD"]), "w", encoding="utf-8")
    out.write(json.dumps({"ok": True, "bus": os.environ.get("DBUS_SESSION_BUS_ADDRESS")}) + "\n")
    out.flush()
    for line in sys.stdin:
        serial, *args = [unescape(a) for a in line.rstrip("\n").split("\t")]
        handler = getattr(probe, "cmd_" + args[0].replace("-", "_"), None)
        try:
            if handler is None:
                raise RuntimeError(f"unknown command {args[0]}")
            reply = {"ok": True, **handler(*args[1:])}
        except Exception as e:  # the answer says what failed; the probe goes on
            reply = {"ok": False, "error": f"{type(e).__name__}: {e}"}
        reply["serial"] = serial
        out.write(json.dumps(reply) + "\n")
        out.flush()


if __name__ == "__main__":
    serve()
