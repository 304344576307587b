"""Headless Chromium against vorn_httpd under xinetd: login, a declared page, a form, logout."""
import os
import time
import unittest

import browser
import test_pages
import vornweb
from root_required import root_required


@root_required
class BrowserSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = vornweb.VornWebServer(binary=vornweb.HTTPD_WITH_TEST_VALUES,
                                           extra_files=test_pages.page_files()).__enter__()
        try:
            cls.browser = browser.Browser().__enter__()
        except Exception:
            cls.server.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.browser.open(self.server.base + "/images/favicon.ico")
        self.browser.clear_cookies()
        for marker in self.server.markers():
            os.unlink(self.server.path("login/" + marker))

    def test_login_change_value_logout(self):
        b, base = self.browser, self.server.base
        b.login(base, vornweb.DEMO_PASSWORD)
        self.assertEqual(b.script("return document.cookie;"), "")  # HttpOnly: no script sees the token
        self.assertEqual(len(self.server.markers()), 1)
        b.open(base + "/note.cgi")
        b.wait_for("#note")
        self.assertIn("Current note: nothing yet", b.text())
        b.submit_form({"text": "changed by the browser"}, "#save")
        b.wait_for("#saved")
        self.assertIn("Saved note: changed by the browser", b.text())
        self.assertNotIn(vornweb.DEMO_PASSWORD, b.url())
        # Only the page's Log out form ends the session: a link to it changes nothing.
        b.open(base + "/logout.cgi")
        b.wait_for("h4")
        self.assertIn("Still logged in: a change must be sent by the page's form, not by a link.", b.text())
        self.assertEqual(len(self.server.markers()), 1)
        b.open(base + "/note.cgi")
        b.wait_for("#note")
        b.click("#logout")
        b.wait_for("#login")
        self.assertEqual(self.server.markers(), [])
        b.open(base + "/note.cgi")
        b.wait_for("#login")
        self.assertNotIn("Current note", b.text())

    def test_marker_older_than_900_seconds_is_not_logged_in(self):
        b, base = self.browser, self.server.base
        b.login(base, vornweb.DEMO_PASSWORD)
        markers = self.server.markers()
        self.assertEqual(len(markers), 1)
        old = time.time() - 901
        os.utime(self.server.path("login/" + markers[0]), (old, old))
        b.open(base + "/note.cgi")
        b.wait_for("#login")
        b.login(base, vornweb.DEMO_PASSWORD)
        b.open(base + "/note.cgi")
        b.wait_for("#note")
        b.click("#logout")
        b.wait_for("#login")

    def test_wrong_password_stays_on_login_page(self):
        b, base = self.browser, self.server.base
        b.open(base + "/")
        b.wait_for("#login")
        b.submit_form({"data": "not-the-password"}, "#submit")
        b.wait_for("#login")
        self.assertFalse(b.exists("#logout"))
        self.assertEqual(self.server.markers(), [])


if __name__ == "__main__":
    unittest.main()
