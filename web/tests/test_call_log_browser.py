"""Headless Chromium on the call log pages: paging the table, fields shown as text, and the
statistics pictures read back pixel by pixel."""
import unittest

import browser
import call_log_server
import vornweb
from call_log_server import generated, record, ctime
from root_required import root_required

ROWS = "return Array.from(document.querySelectorAll('#calls tbody tr'), r => Array.from(r.cells, c => c.textContent));"
# The first row of each bar of a 512 x 256 bar chart of count bars whose fill is yellow (232: no bar).
BAR_TOPS = """var img = document.getElementById(arguments[0]), count = arguments[1];
if (!img.complete || img.naturalWidth == 0) return null;
var canvas = document.createElement('canvas');
canvas.width = img.naturalWidth;
canvas.height = img.naturalHeight;
var context = canvas.getContext('2d');
context.drawImage(img, 0, 0);
var w = Math.floor(464 / count), r = 464 - count * w, x = 24, tops = [];
for (var i = 0; i < count; i++) {
  var top = 232;
  for (var y = 27; y < 232; y++) {
    var p = context.getImageData(x + 3, y, 1, 1).data;
    if (p[0] > 200 && p[1] > 200 && p[2] < 100) { top = y; break; }
  }
  tops.push(top);
  x += w + (i < r ? 1 : 0);
}
return [img.naturalHeight, tops];"""


def expected_tops(values):
    maximum = max(max(values), 1)
    return [232 if v == 0 else int(232 - 203 * v / maximum) + 1 for v in values]


@root_required
class CallLogBrowser(browser.PageWaits, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = call_log_server.CallLogServer().__enter__()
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
        self.b = self.browser
        self.b.open(self.server.base + "/images/favicon.ico")
        self.b.clear_cookies()
        self.b.login(self.server.base, vornweb.DEMO_PASSWORD)

    def remotes(self):
        return [row[3] for row in self.b.script(ROWS)]

    def test_pages_through_the_call_log(self):
        self.server.write_logs({"vorncalls.log": "# rotated at midnight\n" + generated(130, 100),
                                "vorncalls.log.1": generated(100)})
        numbers = [str(k) for k in range(100, 230)]
        b = self.b
        b.click("#callog")
        self.wait_for_page("/callog.cgi", "#calls")
        self.assertEqual(self.remotes(), numbers[:49])
        self.assertEqual(b.script(ROWS)[0], ["OUT", ctime(5, 4, 40), "00:05:00", "100", "4711", "Voice Transparent",
                                             " ", " ", " "])
        b.click("#next")
        self.wait_for_page("callog?offset=", "#calls")
        self.assertEqual(self.remotes(), numbers[49:99])
        b.click("#next")
        self.wait_for_page("callog?offset=", "#calls")
        self.assertEqual(self.remotes(), numbers[99:])
        self.assertEqual(b.script("return document.getElementById('next').style.display;"), "none")
        b.click("#prev")
        self.wait_for_page("callog?offset=", "#calls")
        self.assertEqual(self.remotes(), numbers[49:99])
        b.click("#last")
        self.wait_for_page("callog?offset=-1", "#calls")
        self.assertEqual(self.remotes(), numbers[-50:])

    def test_fields_show_as_text(self):
        remote = '</script><script>document.title="pwned"</script>'
        local = "a\\b \"q\" 'single' <img src=x onerror=\"document.title='pwned'\">"
        service = "@no_file@ <b>Voice</b> \\x3C"
        self.server.write_logs({"vorncalls.log": record("IN", ctime(3, 10, 0), "00:01:00", remote, local, service)
                                + "IN,,,\n"})
        b = self.b
        b.open(self.server.base + "/callog.cgi")
        self.wait_for_page("/callog.cgi", "#calls")
        rows = b.script(ROWS)
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][3:6], [remote, local, service])
        self.assertEqual(b.script("return document.querySelectorAll('#calls img, #calls b, body script').length;"), 1)
        self.assertNotIn("pwned", b.script("return document.title;"))
        self.assertEqual(b.script("return document.getElementById('skipped').textContent;"),
                         "1 lines of this page could not be read as calls.")

    def test_statistics_bars_stand_at_the_counts(self):
        # Hour h holds h % 4 + 1 calls on 1 March 2025 (a Saturday); the older half in the rotated copy.
        older, newer = "", ""
        hours = []
        for h in range(24):
            hours.append(h % 4 + 1)
            for j in range(h % 4 + 1):
                line = record("IN" if j == 0 else "OUT", ctime(1, h, j * 5), "00:30:00", str(h), channel=j + 1)
                if h < 12:
                    older += line
                else:
                    newer += line
        self.server.write_logs({"vorncalls.log": newer, "vorncalls.log.1": older})
        b = self.b
        b.open(self.server.base + "/statistics.cgi")
        self.wait_for_page("/statistics.cgi", "#pictures")
        height, tops = self.wait_until(BAR_TOPS, "total_calls24", 24)
        self.assertEqual(height, 256)
        for got, want in zip(tops, expected_tops(hours)):
            self.assertLessEqual(abs(got - want), 2, (tops, expected_tops(hours)))
        _, weekdays = self.wait_until(BAR_TOPS, "total_day_of_week", 7)
        self.assertEqual(weekdays[:6], [232] * 6)
        self.assertLessEqual(abs(weekdays[6] - 30), 2)
        _, tops = self.wait_until(BAR_TOPS, "total_incoming_calls24", 24)
        self.assertTrue(all(abs(t - 30) <= 2 for t in tops), tops)
        # Channels 1 to h % 4 + 1 are busy together from minute 5 (h % 4) to minute 30.
        adapter = b.script("return document.querySelector('#adapters img.adapter').id = 'adapter1';")
        self.assertEqual(adapter, "adapter1")
        _, peaks = self.wait_until(BAR_TOPS, "adapter1", 24)
        for got, want in zip(peaks, expected_tops(hours)):
            self.assertLessEqual(abs(got - want), 2, (peaks, expected_tops(hours)))
        self.assertEqual(self.wait_until("var i = document.getElementById('services');"
                                         "return i.complete && i.naturalHeight;"), 300)


if __name__ == "__main__":
    unittest.main()
