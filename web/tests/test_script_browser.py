"""Headless Chromium on the script, file and help pages: the card software stopped and started, an
adapter restarted, the configurator and the system update run, support data collected and
downloaded, help topics shown; vorn_httpd under xinetd with vornsim's simulated cards and the
installation's stand-in scripts."""
import os
import time
import unittest

import host_suite
import script_fixture


class ScriptsInTheBrowser(host_suite.HostSuite):
    with_browser = True

    @classmethod
    def new_server(cls, host):
        return script_fixture.ScriptServer(host)

    def setUp(self):
        for script in ("Start", "Stop"):
            self.server.unmark_failing(script)

    def open(self, path):
        self.b.open(self.server.base + path)
        self.b.wait_for("form, #done, #failed, #error_line0")

    def follow(self, selector):
        """Clicks an element that loads a new page, and waits for it."""
        self.b.script("document.documentElement.dataset.stale = '1';")
        self.b.click(selector)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.b.script("return document.readyState == 'complete' && "
                             "document.documentElement.dataset.stale === undefined;"):
                return
            time.sleep(0.05)
        self.fail("no new page after clicking %s: %s" % (selector, self.b.text()[:300]))

    def text_of(self, selector):
        return self.b.script("var e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
                             selector)

    def colour_of(self, word):
        """The colour of the report's first FONT element holding word."""
        return self.b.script(
      "var fonts = document.querySelectorAll('#report font[color]');"
      "for (var i = 0; i < fonts.length; i++) if (fonts[i].textContent.trim() == arguments[0])"
      "  return fonts[i].getAttribute('color');"
      "return null;", word)

    def test_the_card_software_is_stopped_and_started(self):
        self.open("/startup.cgi")
        self.assertEqual(self.text_of("#running"), "running")
        self.follow("#stop")
        self.assertEqual(self.text_of("#running"), "stopped")
        self.assertIn("Stopping adapter 1 ... OK", self.text_of("#report"))
        self.assertEqual(self.colour_of("OK"), "#00FF00")
        self.open("/startup.cgi")
        self.follow("#start")
        self.assertEqual(self.text_of("#running"), "running")

    def test_a_failing_stop_shows_its_error_code(self):
        self.server.mark_failing("Stop", "card 2 is busy")
        self.open("/startup.cgi")
        self.follow("#stop")
        self.assertEqual(self.text_of("#error_code"), "5")
        self.assertEqual(self.text_of("#error_line0"), "Failed command: '%s'" % self.server.installed("Stop"))
        self.assertEqual(self.colour_of("FAILED"), "#FF0000")

    def test_an_adapter_is_restarted(self):
        self.open("/restart1.cgi")
        self.assertEqual(self.text_of("h3"), "Restart of adapter 1")
        self.follow("#go")
        self.assertEqual(self.text_of("#done"), "Adapter 1 was restarted")
        self.assertIn("Restarting adapter 1 ... OK", self.text_of("#report"))

    def test_the_configurator_and_the_system_update_run(self):
        self.open("/configure.cgi")
        self.assertEqual(self.text_of("#cfglib"), "absent")
        self.follow("#generate")
        self.assertIn("the settings are in effect", self.text_of("#configured"))
        self.assertIn("Config.dlg 1\n", self.server.read_installed("configurator.log"))
        self.open("/update.cgi")
        self.follow("#go")
        self.assertEqual(self.text_of("#done"), "The system update ran")
        self.assertEqual(self.colour_of("succeeded"), "#00FF00")

    def test_support_data_are_collected_for_download(self):
        self.open("/support.cgi")
        self.b.fill("#words", "cards it's;`x`")
        self.follow("#go")
        self.assertIsNotNone(self.text_of("#download"))
        self.assertEqual(self.server.read_installed("support.args"), "cards\0it's;`x`\0")
        size = self.b.script(
      "var r = new XMLHttpRequest(); r.open('GET', document.getElementById('download').href, false);"
      "r.overrideMimeType('text/plain; charset=x-user-defined'); r.send();"
      "return [r.getResponseHeader('Content-Type'), r.responseText.length];")
        self.assertEqual(size, ["application/x-tar", os.path.getsize(self.server.installed("support.tar"))])

    def test_help_topics_are_shown(self):
        self.open("/help.cgi")
        self.assertEqual(self.text_of("#text"), "Choose a topic.")
        self.b.script("document.getElementById('topic').value = 'restart';")
        self.follow("#show")
        self.assertIn("stops and starts that adapter alone", self.text_of("#text"))


if __name__ == "__main__":
    unittest.main()
