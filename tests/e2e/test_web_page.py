"""What only the page has to hold, in headless Chromium (browser.py), each
test in a browser of its own:

- offline: after the first visit the page loads and works with no server
  (load, stop the server, reload, type, copy);
- nothing but its own origin: the Content-Security-Policy, and every
  request the page makes;
- installable: the manifest and its icons;
- the clipboard refused, or out of reach (no secure context): the run-time
  error report on the page, and no input taken after it;
- accessibility: axe-core (LETTRIMO_AXE) finds no violation, in each state;
- scaling: places in device pixels at a devicePixelRatio of 1.5, and again
  when the ratio changes (zoom);
- no menu on the buttons, from the mouse or the keyboard;
- the largest texts: 10 MiB in one line and a 10 MiB name stay exact.

  LETTRIMO_WEB_SITE=build/web/ui/web/site LETTRIMO_AXE=.../axe.min.js \\
      /usr/bin/python3 tests/e2e/test_web_page.py
"""

import json
import os
import struct
import sys
import time
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import browser  # noqa: E402

SITE = Path(os.environ.get("LETTRIMO_WEB_SITE", "build/web/ui/web/site"))
AXE = os.environ.get("LETTRIMO_AXE")
# The window description's places at 96 DPI (drivers.LAYOUT), in twips.
TWIPS = {"Text1": (120, 600, 5535, 1965), "Command4": (3360, 2640, 1095, 255),
         "Text3": (120, 3000, 1215, 285), "Label2": (0, 4800, 5895, 255)}


def twips_to_pixels(twips, dpi):
    return (twips * dpi + 720) // 1440


def snippet(name, count, message):
    return f"new {name}[{count}];\r\nformat({name}, sizeof({name}), \"{message}\");"


def digest(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [len(data) // 2, zlib.crc32(data)]


class Page(unittest.TestCase):
    args = ()

    def setUp(self):
        self.b = browser.Browser(SITE, width=640, height=480, extra_args=self.args)
        self.addCleanup(self.b.close)
        self.b.cdp("Emulation.setFocusEmulationEnabled", {"enabled": True})

    # ---- helpers
    def click(self, name, button=0):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        x, y, w, h = self.b.js("var r = document.getElementById(arguments[0])"
                               ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]",
                               name)
        a = ActionBuilder(self.b.driver, duration=0)
        a.pointer_action.move_to_location(int(x + w / 2), int(y + h / 2))
        a.pointer_action.pointer_down(button).pointer_up(button)
        a.perform()

    def type(self, text):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.b.driver, duration=0).send_keys(text).perform()

    def chord(self, modifier, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self.b.driver, duration=0).key_down(modifier).send_keys(key) \
            .key_up(modifier).perform()

    def keys(self, *keys):
        from selenium.webdriver.common.action_chains import ActionChains
        a = ActionChains(self.b.driver, duration=0)
        for k in keys:
            a.send_keys(k)
        a.perform()

    def value(self, name):
        return self.b.js("return document.getElementById(arguments[0]).value", name)

    def clipboard(self):
        return self.b.js_async("var done = arguments[0];"
                               "navigator.clipboard.readText().then(done, e => done(null))")

    def set_clipboard(self, expression, *args):
        err = self.b.js_async(f"var done = arguments[arguments.length - 1];"
                              f"navigator.clipboard.writeText({expression})"
                              f".then(() => done(null), e => done(String(e)))", *args)
        self.assertIsNone(err)

    def wait(self, script, what, timeout=60, *args):
        return browser.wait_until(lambda: self.b.js(script, *args), timeout, what)

    def report(self):
        return self.b.js("var d = document.getElementById('RuntimeError');"
                         "return d && d.open ? d.textContent : null")

    def axe(self, state):
        source = Path(AXE).read_text()
        # Injected through the driver, which the page's policy does not
        # govern; the page itself loads nothing but its own files.
        result = self.b.js_async(source + """
            ;var done = arguments[arguments.length - 1];
            axe.run(document).then(r => done(r.violations.map(v =>
              v.id + ': ' + v.help + ' (' + v.nodes.map(n => n.target.join(' ')).join(', ')
              + ')')), e => done(['axe failed: ' + e]));""")
        self.assertEqual(result, [], f"axe-core's violations {state}")


class Offline(Page):
    def test_loads_and_works_with_no_server_after_the_first_visit(self):
        self.b.open()
        self.wait("return !!navigator.serviceWorker.controller || "
                  "navigator.serviceWorker.ready.then(() => true) && false",
                  "the service worker installed", 60)
        # A reload under the worker, so that it has served the page once.
        self.b.open()
        self.wait("return !!navigator.serviceWorker.controller", "the page under its worker")
        self.b.stop_server()
        self.b.open()
        self.click("Text1")
        self.type("offline")
        self.wait("return document.getElementById('Text2').value.indexOf('offline') >= 0",
                  "the snippet built offline")
        self.set_clipboard("'before the copy'")
        self.click("Command4")
        browser.wait_until(lambda: self.clipboard() == "offline", 30, "the copy offline")


class Origin(Page):
    def test_nothing_leaves_the_origin(self):
        self.b.open()
        policy = self.b.js("var m = document.querySelector("
                           "'meta[http-equiv=\"Content-Security-Policy\"]');"
                           "return m && m.content")
        self.assertIn("default-src 'self'", policy)
        self.assertNotIn("unsafe-inline", policy)
        self.assertNotIn("unsafe-eval'", policy.replace("wasm-unsafe-eval", ""))
        self.click("Text1")
        self.type("abc")
        self.click("Command3")
        origin = self.b.url().rstrip("/")
        requested = self.b.js("return performance.getEntriesByType('resource')"
                              ".map(e => e.name).concat([location.href])")
        self.assertTrue(requested)
        for url in requested:
            self.assertTrue(url.startswith(origin + "/"), url)
        errors = [e["message"] for e in self.b.console() if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_manifest_and_icons(self):
        self.b.open()
        href = self.b.js("return document.querySelector('link[rel=manifest]').href")
        manifest = json.loads(self.b.js_async(
            "var done = arguments[1]; fetch(arguments[0]).then(r => r.text()).then(done)", href))
        self.assertEqual(manifest["name"], "Lettrimo")
        self.assertEqual(manifest["display"], "standalone")
        sizes = {}
        for icon in manifest["icons"]:
            png = (SITE / icon["src"]).read_bytes()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            width, height = struct.unpack(">II", png[16:24])
            sizes[icon["sizes"]] = f"{width}x{height}"
        self.assertEqual(sizes, {"192x192": "192x192", "512x512": "512x512"})


class ClipboardRefused(Page):
    def expect_report_and_no_input(self, object_name):
        text = browser.wait_until(self.report, 30, "the run-time error report")
        self.assertIn("Run-time error", text)
        self.assertIn(object_name, text)
        before = self.value("Text1")
        self.click("Text1")
        self.type("more")
        time.sleep(0.5)
        self.assertEqual(self.value("Text1"), before, "input taken after the report")
        self.assertTrue(self.b.js("return document.getElementById('Form1').inert"))

    def test_a_refused_write_is_the_report(self):
        self.b.open()
        self.click("Text1")
        self.type("hi")
        self.b.cdp("Browser.setPermission", {
            "origin": self.b.url().rstrip("/"), "setting": "denied",
            "permission": {"name": "clipboard-write", "allowWithoutSanitization": True}})
        self.b.cdp("Browser.setPermission", {
            "origin": self.b.url().rstrip("/"), "setting": "denied",
            "permission": {"name": "clipboard-write"}})
        self.click("Command4")
        self.expect_report_and_no_input("Clipboard")


class NoSecureContext(Page):
    # Any name but 127.0.0.1 and localhost is no secure context over http.
    args = ("--host-resolver-rules=MAP lettrimo.test 127.0.0.1",)

    def test_no_clipboard_is_the_report(self):
        self.b.driver.get(f"http://lettrimo.test:{self.b.server.port}/index.html")
        self.wait("return !!document.getElementById('Text1')", "the page")
        self.assertFalse(self.b.js("return window.isSecureContext"))
        self.click("Text1")
        self.type("hi")
        self.click("Command3")
        self.expect_report_and_no_input("Global")

    expect_report_and_no_input = ClipboardRefused.expect_report_and_no_input


class Accessible(Page):
    def test_axe_finds_no_violation(self):
        if not AXE:
            self.skipTest("LETTRIMO_AXE is not set")
        self.b.open()
        self.axe("at start")
        self.click("Text1")
        self.type("hello\nworld")
        self.click("Command2")  # editable, yellow
        self.wait("return !document.getElementById('Text2').readOnly", "Text2 editable")
        self.axe("with a message, the snippet box editable")
        self.keys("\ue004")  # Tab: a button's focus rectangle
        self.axe("with a button focused")


class Scaled(Page):
    def rects(self):
        return self.b.js("""var f = document.getElementById('Form1').getBoundingClientRect(),
            out = {};
            for (var id of arguments[0]) {
              var r = document.getElementById(id).getBoundingClientRect();
              out[id] = [r.left - f.left, r.top - f.top, r.width, r.height];
            }
            return out;""", list(TWIPS))

    def expect_places(self, ratio):
        self.assertAlmostEqual(self.b.js("return devicePixelRatio"), ratio)
        dpi = 96 * ratio
        for name, place in self.rects().items():
            want = [twips_to_pixels(t, dpi) / ratio for t in TWIPS[name]]
            for got, wanted in zip(place, want):
                self.assertAlmostEqual(got, wanted, delta=0.02, msg=f"{name} at {ratio}")

    def test_places_in_device_pixels_at_each_ratio(self):
        self.b.open()
        self.expect_places(1)
        # A screen's scale or the browser's zoom: a new devicePixelRatio, and
        # the page lays out again, in whole device pixels.
        for ratio in (1.5, 2, 1.25):
            with self.subTest(ratio=ratio):
                self.b.cdp("Emulation.setDeviceMetricsOverride", {
                    "width": 640, "height": 480, "deviceScaleFactor": ratio, "mobile": False})
                want = twips_to_pixels(TWIPS["Text1"][2], 96 * ratio) / ratio
                browser.wait_until(lambda: abs(self.rects()["Text1"][2] - want) < 0.02, 30,
                                   f"the window laid out at {ratio}")
                self.expect_places(ratio)


class NoMenu(Page):
    def test_no_menu_on_a_button(self):
        self.b.open()
        self.b.js("window.menus = [];"
                  "addEventListener('contextmenu', e => menus.push([e.target.id, "
                  "e.defaultPrevented]))")
        self.click("Command1", button=2)
        self.b.js("document.getElementById('Command2').focus()")
        self.chord("\ue008", "\ue031")  # Shift+F10, the keyboard's menu
        menus = browser.wait_until(lambda: self.b.js("return menus.length >= 1 && menus"), 10,
                                   "the menu events")
        for target, prevented in menus:
            self.assertTrue(prevented, f"a menu on {target}")
        # A box keeps its own menu (copy, paste).
        self.click("Text1", button=2)
        self.assertFalse(self.b.js("return menus[menus.length - 1][1]"))


class LargestTexts(Page):
    def test_ten_mebibytes_in_one_line_and_as_a_name(self):
        n = 10 * 1024 * 1024
        make = "'abcdefghij'.repeat(arguments[0] / 10 + 1).substring(0, arguments[0])"
        text = ("abcdefghij" * (n // 10 + 1))[:n]
        self.b.open()
        for box, copy, want in (("Text1", "Command4", text),
                                ("Text3", "Command3", snippet(text, 1, "x"))):
            with self.subTest(box):
                self.set_clipboard(make, n)
                self.click(box)
                self.chord("\ue009", "a")
                self.chord("\ue009", "v")
                self.wait(f"return document.getElementById('{box}').value.length === {n}",
                          f"the paste into {box}", 120)
                if box == "Text3":
                    self.click("Text1")
                    self.chord("\ue009", "a")
                    self.type("x")
                self.set_clipboard("'before the copy'")
                self.click(copy)
                browser.wait_until(lambda: self.b.clipboard_digest() == digest(want),
                                   120, f"{copy}'s copy exact")


if __name__ == "__main__":
    unittest.main()
