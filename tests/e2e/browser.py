"""Headless Chromium for the page's tests: a static server on 127.0.0.1 for a
folder, and a browser of its own (a fresh profile, ended by process id)
driven through ChromeDriver with Selenium, Debian's python3-selenium.

  with Browser(folder) as b:
      b.open("index.html")
      b.js("return document.title")

Everything it starts it ends: the server's thread, ChromeDriver and the
browser under it, the profile folder. Waits are for a state, with deadlines
a loaded two-core machine meets.
"""

import contextlib
import functools
import http.server
import os
import shutil
import socketserver
import tempfile
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
# A loaded two-core machine: page loads and script calls get this long.
DEADLINE = 60.0


# The clipboard's text is read in the page (the Clipboard API) and only its
# digest crosses to the test: a 10 MiB text would not, fast.
CLIPBOARD_DIGEST = """
    var done = arguments[arguments.length - 1];
    navigator.clipboard.readText().then(function (t) {
      var table = [];
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
      }
      var crc = 0xFFFFFFFF;
      for (var i = 0; i < t.length; ++i) {
        var u = t.charCodeAt(i);
        crc = table[(crc ^ u) & 0xFF] ^ (crc >>> 8);
        crc = table[(crc ^ (u >>> 8)) & 0xFF] ^ (crc >>> 8);
      }
      done([t.length, (crc ^ 0xFFFFFFFF) >>> 0]);
    }, e => done(null));"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        # The tests load each file as it is now, never a cached copy: only
        # the service worker keeps copies, as it does for a visitor.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class Server:
    """Python's own static server for one folder, on a free port."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=str(folder))
        socketserver.TCPServer.allow_reuse_address = True
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self):
        if self.httpd is not None:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


def wait_until(condition, timeout, what, interval=0.02):
    """condition()'s first true value within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not within {timeout} s")
        time.sleep(interval)


def chromium_options(profile, width=800, height=600, extra=()):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    args = ["--headless=new", f"--user-data-dir={profile}", f"--window-size={width},{height}",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--no-default-browser-check", "--disable-dev-shm-usage",
            "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
            "--disable-backgrounding-occluded-windows", "--password-store=basic",
            "--use-mock-keychain", "--lang=en-US"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    for a in list(args) + list(extra):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.page_load_strategy = "normal"
    return options


class Browser:
    """A headless Chromium of its own on a server of its own for `folder`."""

    def __init__(self, folder, width=800, height=600, extra_args=(), env=None):
        self.env = env  # the browser's environment; None: this process's
        self.folder = Path(folder)
        self.server = Server(folder)
        self.profile = tempfile.mkdtemp(prefix="lettrimo-chromium-")
        self.width, self.height = width, height
        self.extra_args = extra_args
        self.driver = None
        self.service = None
        self.start_browser()

    def start_browser(self):
        self.service = Service(CHROMEDRIVER, log_path=os.devnull, env=self.env)
        self.driver = webdriver.Chrome(
            service=self.service,
            options=chromium_options(self.profile, self.width, self.height, self.extra_args))
        self.driver.set_page_load_timeout(DEADLINE)
        self.driver.set_script_timeout(DEADLINE)
        self.grant_clipboard()

    def grant_clipboard(self):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.server.url().rstrip("/"),
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    def url(self, path=""):
        return self.server.url(path)

    def open(self, path="index.html", ready="return !!document.getElementById('Text1')"):
        self.driver.get(self.url(path))
        if ready:
            wait_until(lambda: self.js(ready), DEADLINE, f"{path} ready")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        """script's last argument is the callback that gives its result."""
        return self.driver.execute_async_script(script, *args)

    def clipboard_digest(self):
        """[UTF-16 units, CRC-32 of the UTF-16LE bytes] of the clipboard's
        text, worked out in the page; None where it cannot be read."""
        return self.js_async(CLIPBOARD_DIGEST)

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def console(self):
        return self.driver.get_log("browser")

    def stop_server(self):
        self.server.stop()

    def close(self):
        with contextlib.suppress(Exception):
            if self.driver is not None:
                self.driver.quit()
        self.driver = None
        with contextlib.suppress(Exception):
            if self.service is not None:
                self.service.stop()
        self.server.stop()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
