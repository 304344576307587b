"""The start shared by the suites that run vorn_httpd over vornsim's simulated cards: the host, the
server reaching it, a session (self.token) and, for the browser suites, headless Chromium logged in
(self.b). After the class's tests each is stopped in the reverse order, also when a later one failed
to start.

    class Pages(host_suite.HostSuite):
        def test_card(self):
            self.server.get("/management1.cgi", self.token)
"""
import unittest

import browser
import management_fixture
import vornweb
from root_required import root_required


@root_required
class HostSuite(unittest.TestCase):
    host_args = ()  # more of vornsim's options
    with_browser = False

    @classmethod
    def new_server(cls, host):
        """The suite's server: the shipped pages reaching the host."""
        return management_fixture.ManagementServer(host)

    @classmethod
    def setUpClass(cls):
        cls.host = cls.enterClassContext(management_fixture.VornHost(extra_args=cls.host_args))
        cls.server = cls.enterClassContext(cls.new_server(cls.host))
        cls.token = cls.server.login()
        if cls.with_browser:
            cls.b = cls.enterClassContext(browser.Browser())
            cls.b.login(cls.server.base, vornweb.DEMO_PASSWORD)
