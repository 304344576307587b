"""Headless Chromium on the adapter list, an adapter's identity, a card's log after calls on the
simulated line, and the system report, with vornsim's cards, vorn_kova and Vorntty behind vorn_httpd."""
import re
import unittest

import adapter_fixture
import browser
import host_suite
import vornidi

ENTRY = re.compile(r"^ *\d+:\d{4}:\d{3} - ", re.M)


class AdaptersInTheBrowser(browser.PageWaits, host_suite.HostSuite):
    host_args = ("--insmod", adapter_fixture.VORNTTY)
    with_browser = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        vornidi.create_virtual(cls.host.dev, [1, 2])
        # Four calls from outside to card 1, answered there: each leaves its signalling in the card's log.
        adapter_fixture.answered_calls(cls.host.dev, card=1, number="5551001", count=4)

    def open(self, path, selector):
        self.b.open(self.server.base + path)
        self.b.wait_for(selector)

    def cells(self, row):
        return self.b.script("var r = document.getElementById(arguments[0]);"
                             "return r ? Array.from(r.cells).map(c => c.textContent) : null;", row)

    def log(self):
        return self.b.script("return document.getElementById('log').textContent;")

    def test_list_shows_cards_drivers_and_virtual_adapters_with_their_pages(self):
        self.open("/adapters.cgi", "#cards")
        self.assertEqual(self.cells("cards_1"), ["1", "BRI 2-channel card", "100001", "Identity | Management | Card log"])
        self.assertEqual(self.cells("cards_2")[:3], ["2", "PRI 30-channel card, second series", "200002"])
        self.assertFalse(self.b.script("return document.getElementById('cards_3') != null;"))
        self.assertEqual(self.cells("drivers_1001")[:2], ["1001", "TTY"])
        self.assertEqual(self.cells("drivers_1004")[:2], ["1004", "KOVAMGMT"])
        self.assertEqual(self.cells("kova_101"), ["101", "KOVA101", "Management | Settings"])
        self.b.click("#drivers_1004 a")
        self.b.wait_for("#listing")
        self.assertIn("KOVAMGMT", self.b.text())
        self.open("/adapters.cgi", "#cards")
        self.b.click("#cards_2 a")
        self.b.wait_for("#interface")
        self.assertEqual(self.b.script("return document.getElementById('name').textContent;"),
                         "PRI 30-channel card, second series, SN:200002")
        self.assertEqual(self.b.script("return document.getElementById('interface').textContent;"), "Primary rate")
        self.assertEqual(self.b.script("return document.getElementById('nt').textContent;"), "supported")
        self.open("/adapter1004.cgi", "#interface")
        self.assertRegex(self.b.script("return document.getElementById('name').textContent;"), r"^KOVAMGMT, SN:\d{4,}$")

    def test_card_log_shows_the_calls_signalling_page_by_page(self):
        self.open("/xlog1.cgi", "#log")
        first = self.log()
        self.assertEqual(len(ENTRY.findall(first)), 22, first)
        self.assertTrue(first.endswith("\n -- MORE --\n"), first[-200:])
        self.assertRegex(first, r"SIG-R\(\d{3}\) 08 01 ")
        self.assertIn("Q.931  CR", first)
        self.assertIn(" SETUP", first)
        self.assertIn("Called Party Number 81 '5551001'", first)
        self.assertIn("Calling Party Number", first)
        self.b.click("#next")
        self.wait_until("return document.getElementById('log').textContent != arguments[0];", first)
        rest = self.log()
        self.assertGreater(len(ENTRY.findall(rest)), 0, rest)
        self.assertNotIn("MORE", rest)
        self.assertIn("REL_COM", first + rest)
        self.assertIn("Q.931  CR01 DISC\n" + " " * 28 + "Cause 82 90 'Normal call clearing'\n", first + rest)
        self.open("/xlog1.cgi", "#log")
        self.assertEqual(self.log(), "The card has logged nothing new.")

    def test_system_report_summarises_every_adapter_in_one_page(self):
        self.open("/report.cgi", "#report")
        rows = self.b.script("return Array.from(document.querySelectorAll('#report tr'))"
                             ".map(r => r.className + ':' + Array.from(r.cells).map(c => c.textContent.trim()).join('|'));")
        self.assertIn("adapter:Adapter 1|BRI 2-channel card, SN: 100001", rows)
        self.assertIn("adapter:Adapter 2|PRI 30-channel card, second series, SN: 200002", rows)
        card1 = rows[rows.index("adapter:Adapter 1|BRI 2-channel card, SN: 100001"):
                     rows.index("adapter:Adapter 2|PRI 30-channel card, second series, SN: 200002")]
        self.assertEqual(card1[1:3], ["section:Build|", "variable:Version|1.00-sim"])
        incoming = card1.index("section:Incoming Calls|")
        self.assertEqual(card1[incoming + 1:incoming + 3], ["variable:Calls|4", "variable:Connected|4"])
        self.assertIn("section:Modem|", card1)
        self.assertNotIn("variable:Error", " ".join(rows))


if __name__ == "__main__":
    unittest.main()
