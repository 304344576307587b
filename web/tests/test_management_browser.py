"""Headless Chromium on the management browser and the settings page, with vornsim's simulated cards and
vorn_kova behind vorn_httpd under xinetd."""
import http.server
import threading
import time
import unittest

import browser
import host_suite
import management_fixture
import vornidi


# A page of another site (another port of the same host, so the session cookie goes along) that tries
# every kind of change: image links as GETs, and a self-submitting form without the form token.
FORGED_PAGE = """<!DOCTYPE html><html><body>
<script>var pending = 2; function loaded() { if (--pending == 0) document.getElementById("forged").submit(); }</script>
<img onload="loaded()" onerror="loaded()" src="{base}/settings101?name=Forged&strategy=1&autodump=99&trace=0">
<img onload="loaded()" onerror="loaded()" src="{base}/management101?operation=Write&dir=Debug&var=Debug%5CAutoDumpToSec&val=77">
<form id="forged" method="post" action="{base}/settings101">
<input name="name" value="Forged"><input name="strategy" value="1"><input name="autodump" value="98">
<input name="trace" value="0"><input name="form_token" value="{guess}">
</form></body></html>"""


class ForgingSite:
    """Serves FORGED_PAGE on a free loopback port."""

    def __init__(self, page):
        body = page.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def row(name):
    """The CSS selector of the listing row of a variable."""
    return 'tr.entry[data-name="%s"]' % name.replace("\\", "\\\\")


class ManagementInTheBrowser(host_suite.HostSuite):
    with_browser = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        vornidi.create_virtual(cls.host.dev, [1, 2])

    def open(self, path):
        self.b.open(self.server.base + path)
        self.b.wait_for("#listing, #settings, #saved, #failed, #error_line0")

    def follow(self, action, *args):
        """Runs a click or submit that loads a new page, and waits for it."""
        self.b.script("document.documentElement.dataset.stale = '1';")
        action(*args)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.b.script("return document.readyState == 'complete' && "
                             "document.documentElement.dataset.stale === undefined;"):
                return
            time.sleep(0.05)
        self.fail("no new page after the action: " + self.b.text()[:300])

    def value(self, name):
        return self.b.script("var r = document.querySelector(arguments[0]);"
                             "return r ? r.querySelector('td.value').textContent : null;", row(name))

    def enter(self, directory):
        self.follow(self.b.click, row(directory) + " a.open")
        self.assertEqual(self.b.script("return document.getElementById('directory').textContent;"), directory)

    def write(self, name, text):
        self.b.fill(row(name) + " input.val", text)
        self.follow(self.b.click, row(name) + " input.write")
        self.assertEqual(self.b.script("return document.getElementById('done').textContent;"),
                         "Wrote %s to %s." % (text, name))

    def test_kovamgmt_creates_a_virtual_adapter(self):
        self.open("/management1004.cgi")
        self.assertIn("Adapter 1004: KOVAMGMT, SN:", self.b.text())
        next_available = self.value("NextAvailable")
        self.follow(self.b.click, "tr.entry:first-child a.open")  # the "." entry: the root again
        self.write("Create", "0")
        self.assertEqual(self.value("Create"), next_available)
        self.assertEqual(int(self.value("NextAvailable")), int(next_available) + 1)
        with self.host.channel(int(next_available)) as created:
            self.assertEqual(created.value("Info\\Name").text(), "KOVA" + next_available)

    def test_virtual_adapter_reads_writes_and_runs(self):
        self.open("/management101.cgi")
        self.assertIn("Adapter 101: KOVA101, SN: 1", self.b.text())
        self.enter("Cfg")
        self.assertEqual(self.value("Cfg\\Adapters"), "")
        self.enter("Cfg\\Adapters")
        self.assertEqual(self.value("Cfg\\Adapters\\Count"), "2")
        self.follow(self.b.click, "tr.entry:nth-child(3) a.open")  # the root entry
        self.enter("Statistics")
        self.assertEqual(self.value("Statistics\\AdapterInserted"), "2")
        self.follow(self.b.click, "tr.entry:first-child a.open")
        self.follow(self.b.click, "tr.entry:nth-child(2) a.open")  # the parent: the root
        self.enter("Debug")
        self.write("Debug\\AutoDumpToSec", "20")
        self.assertEqual(self.value("Debug\\AutoDumpToSec"), "20")
        self.follow(self.b.click, "tr.entry:nth-child(2) a.open")
        self.enter("Cfg")
        self.enter("Cfg\\AdaptersByName")
        self.assertEqual(self.value("Cfg\\AdaptersByName\\Count"), "0")
        self.write("Cfg\\AdaptersByName\\Adapter", "BRI-1")
        self.follow(self.b.click, row("Cfg\\AdaptersByName\\Add") + " input.exec")
        self.assertEqual(self.value("Cfg\\AdaptersByName\\Count"), "1")
        self.assertEqual(self.value("Cfg\\AdaptersByName\\N1"), "BRI-1")

    def test_card_shows_name_serial_and_state(self):
        self.open("/management1.cgi")
        text = self.b.text()
        self.assertIn("Adapter 1: BRI 2-channel card, SN: 100001", text)
        self.assertIn("State: active", text)
        self.enter("Info")
        self.assertEqual(self.value("Info\\Name"), "BRI-1")
        self.assertEqual(self.value("Info\\Serial"), "100001")
        self.follow(self.b.click, "tr.entry:nth-child(2) a.open")
        self.enter("Config")
        self.write("Config\\Line Name", "Front desk")
        self.assertEqual(self.value("Config\\Line Name"), "Front desk")

    def test_settings_form_rewrites_the_file_and_reaches_the_adapter(self):
        self.server.write_config(management_fixture.CONFIG_FILE)
        self.open("/settings101.cgi")
        self.assertIn("Settings of virtual adapter 101", self.b.text())
        for name, text in (("name", "Line One"), ("strategy", "1"), ("autodump", "45"), ("trace", "0")):
            self.b.fill('[name="%s"]' % name, text)
        self.follow(self.b.click, "#save")
        self.assertIn("The settings of virtual adapter 101 were saved", self.b.text())
        self.assertEqual(self.server.read_config(), (
            '# vorns configuration\nVORNS_DEBUG="0"\n# SHELL_CFG_START\nKOVA101_STRATEGY="1"\n'
            'KOVA101_NAME="Line One"\nKOVA101_AUTO_DUMP="45"\nKOVA101_TRACE="0"\n# SHELL_CFG_END\n'
            'export VORNS_DEBUG\n'))
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Cfg\\Ctrl\\DOut\\Strategy").number(), 1)
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), 45)
            self.assertEqual(adapter.value("Debug\\FsmTrace").number(), 0)


    def test_a_page_of_another_site_changes_nothing(self):
        self.server.write_config(management_fixture.CONFIG_FILE)
        with self.host.channel(101) as adapter:
            before = adapter.value("Debug\\AutoDumpToSec").number()
        site = ForgingSite(FORGED_PAGE.replace("{base}", self.server.base).replace("{guess}", "0" * 64))
        try:
            self.b.open(site.base + "/forge.html")
            self.b.wait_for("#error_words")
        finally:
            site.close()
        self.assertIn("The request was refused", self.b.text())
        self.assertEqual(self.server.read_config(), management_fixture.CONFIG_FILE)
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), before)
        # The session itself still works: the forgery was refused, not the administrator.
        self.open("/settings101.cgi")
        self.assertIn("Settings of virtual adapter 101", self.b.text())


if __name__ == "__main__":
    unittest.main()
