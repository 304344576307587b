"""The card trace from the browser, end to end: started and stopped through the installation's
trace control script (vorntrace_ctl, speaking to vornsim's trace.ctl), a call on the simulated line
seen in the trace viewer with its decoded SETUP, and the stand-in trace tool's drivers listed,
chosen and run with its output shown a page at a time; vorn_httpd under xinetd, in Chromium."""
import os
import re
import shutil
import subprocess
import time
import unittest

import browser
import host_suite
import script_fixture
import test_call_log_demo as line
import vornweb

SHIPPED_TRACE = "/var/log/vorntrace.txt"
SHIPPED_TOOL_FILES = "/var/log/vorntrace_tool"
TRACE_CONTROL = os.path.join(vornweb.BUILD_DIR, "bin", "vorntrace_ctl")


class TraceControlServer(script_fixture.ScriptServer):
    """The shipped pages with the host's card trace file and the tool's files in the server's
    folder, the installation's stand-ins and the trace control script in its installation folder."""

    def __init__(self, host):
        super().__init__(host)
        with open(os.path.join(vornweb.HTDOCS, "storage.ini")) as shipped:
            storage = shipped.read()
        assert SHIPPED_TRACE in storage and SHIPPED_TOOL_FILES in storage
        self.trace = os.path.join(host.dev, "vorntrace.txt")
        self.extra_storage = storage.replace(SHIPPED_TRACE, self.trace)

    def __enter__(self):
        server = super().__enter__()
        with open(self.path("storage.ini"), "w") as out:
            out.write(self.extra_storage.replace(SHIPPED_TOOL_FILES, os.path.join(self.folder, "vorntrace_tool")))
        shutil.copy(TRACE_CONTROL, self.install)
        return server

    def tool_file(self, suffix):
        return os.path.join(self.folder, "vorntrace_tool" + suffix)


class TraceControl(host_suite.HostSuite, browser.PageWaits):
    with_browser = True

    @classmethod
    def new_server(cls, host):
        return TraceControlServer(host)

    def setUp(self):
        # Each test begins with no card trace running.
        subprocess.run([TRACE_CONTROL, "stop"], env=dict(os.environ, VORN_DEV_DIR=self.host.dev), check=True)

    def text_of(self, selector):
        return self.b.script("var e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
                             selector)

    def follow(self, selector, url_part, ready):
        """Clicks an element that loads a new page, and waits for it."""
        self.b.script("document.documentElement.dataset.stale = '1';")
        self.b.click(selector)
        self.wait_until("return document.readyState == 'complete' && document.documentElement.dataset.stale === "
                        "undefined && document.URL.indexOf(arguments[0]) >= 0 && "
                        "document.querySelector(arguments[1]) != null;", url_part, ready)

    def open(self, path, ready):
        self.b.open(self.server.base + path)
        self.wait_for_page(path, ready)

    def trace_state(self):
        self.open("/trace.cgi", "#state")
        return self.text_of("#state")

    def test_1_a_call_while_the_trace_runs_is_seen_in_the_viewer_with_its_setup_decoded(self):
        self.assertEqual(self.trace_state(), "stopped")
        self.b.fill("#options", "2")
        self.follow("#toggle", "/trace", "#state")
        self.assertEqual(self.text_of("#state"), "running")
        self.assertEqual(self.b.script("return document.getElementById('toggle').value;"), "Stop")

        listener = line.Listener(self.host.dev, 2)
        try:
            placed = line.far_end(self.host.dev, "call 7770 5552005 data")
            self.assertRegex(placed, r"^ok \d+$")
            listener.expect(2, line.INDICATE)
            listener.request(line.CALL_RES, line.OK)
            listener.expect(2, line.CALL_IND)
            self.assertEqual(line.far_end(self.host.dev, "clear " + placed[3:]), "ok")
            listener.expect(2, line.HANGUP)
        finally:
            listener.close()

        # The viewer's last page: the SETUP the network sent card 2 leads to its decoded view.
        deadline = time.monotonic() + 20
        while True:
            self.open("/viewtrace?offset=-1", "#trace")
            links = self.b.script("return Array.from(document.querySelectorAll('#trace a')).map("
                                  "a => [a.textContent, a.getAttribute('href')]);")
            setups = [(text, href) for text, href in links if re.search(r" A2 SIG-R\(\d+\) 08 0(1 ..|2 .. ..) 05 ", text)]
            if setups or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertTrue(setups, links)
        self.b.open(self.server.base + "/" + setups[0][1])
        self.wait_for_page("/dss1", "body")
        decoded = self.b.text()
        self.assertIn("D-channel message SETUP", decoded)
        self.assertIn("Calling party number", decoded)
        self.assertIn("6C 05 81 37 37 37 30", decoded)  # the far end's number, 7770

        self.open("/trace.cgi", "#toggle")
        self.follow("#toggle", "/trace", "#state")
        self.assertEqual(self.text_of("#state"), "stopped")
        with open(self.server.trace) as trace:
            self.assertIn(" A2 SIG-R(", trace.read())

    def test_2_the_trace_tools_drivers_are_chosen_and_its_output_paged(self):
        # The trace file the tool reads: the host's, with many lines of card 2 and some of card 1.
        with open(self.server.trace, "w") as trace:
            trace.write("card trace\n --- START TRACE DATA ---\n")
            for n in range(450):
                trace.write("12:00:%02d.%03d A%d SIG-X(003) 08 01 %02X\n" % (n // 60 % 60, n, 2 if n % 3 else 1,
                                                                          n % 256))
        for suffix in (".bin", ".txt", ".tar.gz"):
            if os.path.exists(self.server.tool_file(suffix)):
                os.unlink(self.server.tool_file(suffix))
        self.open("/tracetool.cgi", "#run")
        self.assertFalse(self.b.script("return document.getElementById('no_list').hidden;"))
        self.follow("#run", "/tracetool", "#output")  # the tool lists its drivers
        self.assertEqual(self.text_of("#output"), "vorntrace: no driver chosen\n")
        self.open("/tracetool.cgi", "#run")
        names = self.b.script("return Array.from(document.querySelectorAll('#driver_list label')).map("
                              "l => l.textContent);")
        self.assertEqual(names, [" Card 1 D-channel ", " Card 2 D-channel "])
        self.assertTrue(self.b.script("return document.getElementById('packed').hidden;"))

        self.b.click("#driver2")
        self.follow("#run", "/tracetool", "#output")
        lines = self.text_of("#output").splitlines()
        self.assertEqual(lines[0], "vorntrace: drivers 2")
        self.assertEqual(len(lines), 200)
        self.assertTrue(all(" A2 " in text for text in lines[1:]), lines[:5])
        self.follow("#next", "/tracetool_output", "#output")
        self.assertEqual(len(self.text_of("#output").splitlines()), 101)  # 300 lines of card 2 and the head
        self.assertEqual(self.b.script("return getComputedStyle(document.getElementById('next')).display;"), "none")
        self.follow("#prev", "/tracetool_output", "#output")
        self.assertEqual(self.text_of("#output").splitlines()[0], "vorntrace: drivers 2")
        # With no trace running the packed trace of this run is offered.
        self.open("/tracetool.cgi", "#run")
        self.assertFalse(self.b.script("return document.getElementById('packed').hidden;"))

    def test_3_starting_needs_the_pages_own_posted_form(self):
        token = self.server.login()
        reply = self.server.get("/trace?trace=1", token)
        self.assertIn('<p id="error_line0">', reply.text)
        self.assertEqual(self.trace_state(), "stopped")
        reply = self.server.get("/tracetool?drivers=-d+1", token)
        self.assertIn('<p id="error_line0">', reply.text)

    def test_4_the_tools_failure_is_told_in_the_page_never_ahead_of_it(self):
        token = self.server.login()
        tool = self.server.installed("vorntrace")
        self.server.mark_failing("vorntrace", "")
        try:
            reply = self.server.submit("/tracetool", "drivers=-d+1", token, "/tracetool.cgi")
        finally:
            self.server.unmark_failing("vorntrace")
        self.assertTrue(reply.raw.startswith(b"HTTP/1.0 200 Ok\r\n"), reply.raw[:80])
        self.assertNotIn(b"failing as asked", reply.raw)
        self.assertIn('<p id="error_line0">', reply.text)
        # A tool that is not there: the shell's exit status 127 is said as such, naming the tool.
        os.rename(tool, tool + ".away")
        try:
            reply = self.server.submit("/tracetool", "drivers=-d+1", token, "/tracetool.cgi")
        finally:
            os.rename(tool + ".away", tool)
        self.assertTrue(reply.raw.startswith(b"HTTP/1.0 200 Ok\r\n"), reply.raw[:80])
        self.assertNotIn(b"not found", reply.raw)
        self.assertIn("A file could not be opened: the command could not be run: %s " % tool, reply.text)
        self.assertNotIn("Key has expired", reply.text)


if __name__ == "__main__":
    unittest.main()
