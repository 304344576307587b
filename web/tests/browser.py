"""Headless Chromium through chromedriver (W3C WebDriver), Python standard library only.

As a module:
    with Browser() as browser:
        browser.login(base, password)
        browser.open(base + "/note.cgi")
        browser.submit_form({"text": "hello"}, submit="#save")
        print(browser.text())

From the command line, steps run in order and the page text is printed after each "--text":
    browser.py --base http://127.0.0.1:PORT --password PW --open /page.cgi \
               --fill name=value --submit '#save' --text
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
# The machine's network is closed: nothing may reach out on its own.
CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage"]
START_TIMEOUT = 30
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(RuntimeError):
    pass


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Browser:
    def __init__(self):
        self.driver = None
        self.session = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="vorn-chromium-")
        self.port = _free_port()
        self.driver = subprocess.Popen([CHROMEDRIVER, "--port=%d" % self.port],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self._wait_ready()
            profile = os.path.join(self.folder, "profile")
            os.makedirs(profile)
            capabilities = {"capabilities": {"alwaysMatch": {
                "browserName": "chrome",
                "goog:chromeOptions": {"binary": CHROMIUM, "args": CHROMIUM_ARGS + ["--user-data-dir=" + profile]},
            }}}
            self.session = self._call("POST", "/session", capabilities)["sessionId"]
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.session is not None:
            try:
                self._call("DELETE", "/session/" + self.session)
            except (WebDriverError, OSError):
                pass
            self.session = None
        if self.driver is not None:
            self.driver.terminate()
            self.driver.wait(timeout=10)
            self.driver = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def _wait_ready(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.driver.poll() is not None:
                raise WebDriverError("chromedriver ended at start")
            try:
                if self._call("GET", "/status").get("ready"):
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise WebDriverError("chromedriver did not start")

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                value = json.loads(reply.read() or b"{}").get("value")
                return {} if value is None else value
        except urllib.error.HTTPError as error:
            raise WebDriverError("%s %s: %s" % (method, path, error.read().decode(errors="replace")[:500]))

    def _session(self, method, path, body=None):
        return self._call(method, "/session/%s%s" % (self.session, path), body)

    def open(self, url):
        self._session("POST", "/url", {"url": url})

    def clear_cookies(self):
        self._session("DELETE", "/cookie")

    def url(self):
        return self._session("GET", "/url")

    def find(self, selector):
        return self._session("POST", "/element", {"using": "css selector", "value": selector})[ELEMENT]

    def exists(self, selector):
        return bool(self._session("POST", "/elements", {"using": "css selector", "value": selector}))

    def fill(self, selector, text):
        element = self.find(selector)
        self._session("POST", "/element/%s/clear" % element, {})
        self._session("POST", "/element/%s/value" % element, {"text": text})

    def click(self, selector):
        self._session("POST", "/element/%s/click" % self.find(selector), {})

    def script(self, source, *args):
        return self._session("POST", "/execute/sync", {"script": source, "args": list(args)})

    def text(self):
        return self.script("return document.body ? document.body.innerText : '';")

    def run_before_each_page(self, source):
        """Runs the script source in every page opened from now on, before the page's own scripts;
        returns what stop_running_before_pages takes."""
        return self._session("POST", "/goog/cdp/execute", {
            "cmd": "Page.addScriptToEvaluateOnNewDocument", "params": {"source": source}})["identifier"]

    def stop_running_before_pages(self, identifier):
        self._session("POST", "/goog/cdp/execute", {
            "cmd": "Page.removeScriptToEvaluateOnNewDocument", "params": {"identifier": identifier}})

    def source(self):
        return self._session("GET", "/source")

    def wait_for(self, selector, timeout=30):
        """Waits until an element matching selector is in the page (after a navigation)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.exists(selector):
                return
            time.sleep(0.05)
        raise WebDriverError("no element %s in %s: %s" % (selector, self.url(), self.text()[:300]))

    def submit_form(self, fields, submit):
        for name, value in fields.items():
            self.fill('[name="%s"]' % name, value)
        self.click(submit)

    def login(self, base, password):
        """Logs in through the login page and waits for the main page behind the redirect."""
        self.open(base + "/")
        self.wait_for("#login")
        self.submit_form({"data": password}, "#submit")
        self.wait_for("#logout")


class PageWaits:
    """Waits of a test case whose browser is self.b."""

    def wait_until(self, condition, *args, timeout=30):
        """Waits until the script condition holds and returns its value."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.b.script(condition, *args)
            if value:
                return value
            time.sleep(0.05)
        self.fail("never held: %s on %s: %s" % (condition, self.b.url(), self.b.text()[:300]))

    def wait_for_page(self, url_part, selector):
        self.wait_until("return document.readyState == 'complete' && document.URL.indexOf(arguments[0]) >= 0 && "
                        "document.querySelector(arguments[1]) != null;", url_part, selector)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", required=True, help="server address, such as http://127.0.0.1:8080")
    parser.add_argument("--password", help="log in first with this password")
    parser.add_argument("--open", action="append", dest="steps", type=lambda p: ("open", p), help="open a path")
    parser.add_argument("--fill", action="append", dest="steps", type=lambda f: ("fill", f), help="NAME=VALUE")
    parser.add_argument("--submit", action="append", dest="steps", type=lambda s: ("submit", s),
                        help="click the element of this CSS selector")
    parser.add_argument("--wait", action="append", dest="steps", type=lambda s: ("wait", s),
                        help="wait for an element of this CSS selector")
    parser.add_argument("--text", action="append_const", dest="steps", const=("text", None),
                        help="print the page text")
    options = parser.parse_args(argv)
    with Browser() as browser:
        if options.password:
            browser.login(options.base, options.password)
        for step, argument in options.steps or []:
            if step == "open":
                browser.open(options.base + argument)
            elif step == "fill":
                name, _, value = argument.partition("=")
                browser.fill('[name="%s"]' % name, value)
            elif step == "submit":
                browser.click(argument)
            elif step == "wait":
                browser.wait_for(argument)
            else:
                print(browser.text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
