#!/usr/bin/env python3
"""The demo BBS's HTML file list opened in headless Chromium.

Builds the demo BBS from demo/ in OUT/bbs as scripts/demo.sh does, runs
`kelto /ALL` and drives Chromium over the DevTools protocol (a pipe, no
network): the page as the demo writes it is kept as OUT/demo-page.png; then
a file with a hostile description is added, and the DOM must hold one
section per area and one row per file, show the description as text and run
nothing of it, and typing into the search box must hide the other rows
(OUT/demo-page-search.png shows that state).

usage: browser_page_test.py KELTO KELTOOL SOURCE_DIR OUT_DIR
Exit status 0: passed, 1: failed, 77: skipped (no Chromium, not root).
"""
import base64
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
HOSTILE = '<script>window.pwned=1</script> "><img src=x onerror="window.pwned=2"> & more'
HOSTILE_FILE = "EVIL.ZIP"


def run(args, cwd, stdin=None):
    env = dict(os.environ, TZ="UTC")
    return subprocess.run(args, cwd=cwd, env=env, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True)


def build_demo(keltool, source, bbs):
    """The demo BBS: AREA.DAT, the files with their ages, the compiled lists."""
    shutil.rmtree(bbs, ignore_errors=True)
    shutil.copytree(os.path.join(source, "demo"), bbs)
    run([keltool, "areas", "build", "areas.txt", "AREA.DAT"], bbs)
    now = time.time()
    with open(os.path.join(bbs, "files.txt")) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            path, size, days = parts[0], int(parts[1]), int(parts[2])
            with open(os.path.join(bbs, path), "wb") as out:
                out.write(b"K" * size)
            os.utime(os.path.join(bbs, path), (now - days * 86400, now - days * 86400))
    compile_lists(keltool, bbs)


def compile_lists(keltool, bbs):
    for lst in ("files/util/FILES.BBS", "files/games/FILES.BBS", "files/docs/docs.lst", "files/sysop/FILES.BBS"):
        run([keltool, "files", "compile", lst, os.path.dirname(lst) + "/"], bbs)


def add_hostile_file(keltool, bbs):
    games = os.path.join(bbs, "files", "games")
    with open(os.path.join(games, HOSTILE_FILE), "wb") as out:
        out.write(b"x" * 1000)
    with open(os.path.join(games, "FILES.BBS"), "ab") as f:
        f.write(("%-13s%s\r\n" % (HOSTILE_FILE, HOSTILE)).encode("ascii"))
    compile_lists(keltool, bbs)


class Browser:
    """Chromium with the DevTools protocol on a pipe (fds 3 and 4)."""

    def __init__(self, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        args = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--hide-scrollbars", "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"]

        def fds():
            # Out of the way first, so that neither dup2 overwrites the other pipe.
            r = fcntl.fcntl(to_chrome_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_chrome_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.proc = subprocess.Popen(args, preexec_fn=fds, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.next_id = 0
        self.buf = b""
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(msg).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def read(self):
        while b"\0" not in self.buf:
            chunk = os.read(self.from_chrome, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed the pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def wait_event(self, method):
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    del self.events[i]
                    return e
            self.events.append(self.read())

    def attach(self, width):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})

    def open_page(self, url):
        self.send("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")

    def eval(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except RuntimeError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


DOM_FACTS = """(() => {
  const sections = Array.from(document.querySelectorAll('main section'));
  const cells = Array.from(document.querySelectorAll('main tbody td:last-child'));
  return {
    sections: sections.map(s => [s.id, s.querySelectorAll('tbody tr').length]),
    toc: Array.from(document.querySelectorAll('nav tbody a')).map(a => a.getAttribute('href')),
    scripts: document.scripts.length,
    images: document.images.length,
    pwned: window.pwned || 0,
    hostile: cells.map(td => td.textContent).filter(t => t.includes('pwned')),
    searchShown: !document.getElementById('search').hidden,
    visibleRows: Array.from(document.querySelectorAll('main tbody tr'))
      .filter(tr => tr.offsetParent !== null).map(tr => tr.cells[0].firstChild.textContent),
    visibleSections: sections.filter(s => s.offsetParent !== null).map(s => s.id),
  };
})()"""


class Check:
    def __init__(self):
        self.failures = 0

    def equal(self, what, got, want):
        if got != want:
            print("FAIL %s: got %r, want %r" % (what, got, want))
            self.failures += 1
        else:
            print("ok   %s" % what)


def check_page(browser, url, out, check):
    browser.open_page(url)
    facts = browser.eval(DOM_FACTS)
    check.equal("one section per area", [s[0] for s in facts["sections"]], ["UTIL", "GAMES", "DOCS"])
    check.equal("one row per file", [s[1] for s in facts["sections"]], [6, 5, 3])
    check.equal("contents link to the sections", facts["toc"], ["#UTIL", "#GAMES", "#DOCS"])
    check.equal("the hostile description is text", facts["hostile"], [HOSTILE])
    check.equal("only the page's own script", facts["scripts"], 1)
    check.equal("no image from the description", facts["images"], 0)
    check.equal("nothing of the description ran", facts["pwned"], 0)
    check.equal("the script shows the search box", facts["searchShown"], True)
    check.equal("every row visible", len(facts["visibleRows"]), 14)

    browser.eval("document.querySelector('#search input').focus()")
    browser.send("Input.insertText", {"text": "door"})
    facts = browser.eval(DOM_FACTS)
    check.equal("typing 'door' leaves its rows", facts["visibleRows"], ["LORD407.ZIP", "TW2002.ZIP"])
    check.equal("and the area that holds them", facts["visibleSections"], ["GAMES"])
    browser.screenshot(os.path.join(out, "demo-page-search.png"))
    for _ in range(4):
        browser.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Backspace", "code": "Backspace",
                                                "windowsVirtualKeyCode": 8})
        browser.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Backspace", "code": "Backspace",
                                                "windowsVirtualKeyCode": 8})
    facts = browser.eval(DOM_FACTS)
    check.equal("an emptied box shows every row again", len(facts["visibleRows"]), 14)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    kelto, keltool, source, out = (os.path.abspath(a) for a in sys.argv[1:])
    if not os.access(CHROMIUM, os.X_OK):
        if os.geteuid() != 0:
            print("SKIP: %s is missing; install it with: sudo apt-get install chromium" % CHROMIUM)
            return SKIP
        print("FAIL: %s is missing (make test installs it as root)" % CHROMIUM)
        return 1
    os.makedirs(out, exist_ok=True)
    bbs = os.path.join(out, "bbs")
    build_demo(keltool, source, bbs)
    run([kelto, "/ALL"], bbs)
    page = os.path.join(bbs, "ALLFILES.HTM")
    check = Check()
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            browser.attach(1000)
            browser.open_page("file://" + page)
            browser.screenshot(os.path.join(out, "demo-page.png"))
            add_hostile_file(keltool, bbs)
            run([kelto, "/ALL"], bbs)
            check_page(browser, "file://" + page, out, check)
        finally:
            browser.close()
    print("screenshots: %s, %s" % (os.path.join(out, "demo-page.png"), os.path.join(out, "demo-page-search.png")))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
