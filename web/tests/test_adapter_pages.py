"""The adapter pages over raw HTTP, with vornsim's cards and vorn_kova behind vorn_httpd: missing
adapters, a card log whose text came from outside, and the pages' placeholders all filled."""
import html
import os
import re
import shutil
import socket
import tempfile
import time
import unittest

import adapter_fixture
import host_suite
import vornweb
from root_required import root_required


class AdapterPages(host_suite.HostSuite):
    def page(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, reply.status_line)
        self.assertNotRegex(reply.text, r"@[a-z_0-9]+@", "every placeholder filled")
        return reply.text

    def test_identity_of_a_missing_adapter_is_the_error_page(self):
        for path in ("/adapter3.cgi", "/adapter1003.cgi", "/adapter.cgi"):
            self.assertIn("Bad Arguments", self.page(path), path)
        text = self.page("/adapter1004.cgi")
        self.assertIn('<h3 id="name">KOVAMGMT, SN:', text)

    def test_log_of_an_adapter_without_card_says_why(self):
        log = re.search(r'<pre id="log">(.*?)</pre>', self.page("/xlog3.cgi"), re.S).group(1)
        self.assertRegex(log, r"^Error: '[^']+'\.$")

    def test_log_text_from_a_call_is_page_text_not_markup(self):
        # Card 1 calls card 2, where nobody listens, giving a calling number of its own choosing.
        calling = b"<i>&@x@"
        entity = adapter_fixture.SignallingEntity(self.host.dev, 1)
        try:
            entity.request(adapter_fixture.CALL_REQ, elements=bytes([0x70, 8, 0x81]) + b"5552000" +
                           bytes([0x6C, len(calling) + 1, 0x81]) + calling)
            entity.wait(adapter_fixture.INDICATION, adapter_fixture.HANGUP)
        finally:
            entity.close()
        log = re.search(r'<pre id="log">(.*?)</pre>', self.page("/xlog1.cgi"), re.S).group(1)
        self.assertNotIn("<i>", log)
        self.assertIn("Calling Party Number 81 '<i>&@x@'", html.unescape(log))

    def test_report_and_list_are_whole_pages(self):
        report = self.page("/report.cgi")
        self.assertIn('info[i].adapter_nr="1";', report)
        self.assertIn('info[i].adapter_nr="2";', report)
        self.assertNotIn('info[i].name="Error";', report)
        listing = self.page("/adapters.cgi")
        self.assertIn('drivers[cur_drv].name="KOVAMGMT";', listing)
        self.assertIn("n_adapters=100;", listing)


@root_required
class StalledDriver(unittest.TestCase):
    """A card driver that takes commands and never answers: each page that asks it ends at the
    request's time with an error reply, and no server process is left waiting."""

    @classmethod
    def setUpClass(cls):
        cls.dev = tempfile.mkdtemp(prefix="vorn-stalled-")
        # Connections wait in the listener's backlog and commands in theirs: nothing is answered.
        cls.driver = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        cls.driver.bind(os.path.join(cls.dev, "Vorns"))
        cls.driver.listen(16)
        cls.server = cls.enterClassContext(vornweb.VornWebServer(env={"VORN_DEV_DIR": cls.dev,
                                                                      "VORN_REQUEST_SECONDS": "1"}))
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.driver.close()
        shutil.rmtree(cls.dev, ignore_errors=True)

    def test_pages_that_ask_the_card_end_at_the_request_time(self):
        for path in ("/adapters.cgi", "/xlog1.cgi"):
            started = time.monotonic()
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=8) as connection:
                connection.sendall(("GET %s HTTP/1.0\r\nHost: x\r\nCookie: vorn_session=%s\r\n\r\n"
                                    % (path, self.token)).encode())
                connection.shutdown(socket.SHUT_WR)
                raw = b""
                try:
                    while chunk := connection.recv(65536):
                        raw += chunk
                except socket.timeout:
                    self.fail("%s: no reply within 8 s" % path)
            waited = time.monotonic() - started
            reply = vornweb.Response(raw)
            self.assertEqual(reply.status_line, "HTTP/1.0 504 Gateway Timeout", path)
            self.assertIn("The card driver did not answer in time.", reply.text, path)
            self.assertGreaterEqual(waited, 0.9, path)
            self.assertLess(waited, 5, path)


if __name__ == "__main__":
    unittest.main()
