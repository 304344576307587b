"""Headless Chromium on the trace pages: paging, the decoded D-channel view, trace text shown as
text, and the audio-tap analysis reached from the viewer."""
import unittest

import browser
import trace_fixture
import trace_server
import vornweb
from root_required import root_required

LINES = "return document.getElementById('trace').innerText.split('\\n').slice(0, -1);"
PICTURE = """var img = document.getElementById(arguments[0]);
if (!img.complete || img.naturalWidth == 0) return null;
var canvas = document.createElement('canvas');
canvas.width = img.naturalWidth;
canvas.height = img.naturalHeight;
canvas.getContext('2d').drawImage(img, 0, 0);
return [img.naturalHeight, canvas.toDataURL('image/png')];"""


@root_required
class TraceBrowser(browser.PageWaits, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sample = trace_server.sample_trace()
        cls.server = trace_server.TraceServer(cls.sample).__enter__()
        try:
            cls.browser = browser.Browser().__enter__()
        except Exception:
            cls.server.__exit__(None, None, None)
            raise
        start = cls.sample.index(trace_fixture.MARKER_LINE) + len(trace_fixture.MARKER_LINE) + 1
        cls.body = cls.sample[start:].split("\n")[:-1]

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.server.write_trace(self.sample)
        self.b = self.browser
        self.b.open(self.server.base + "/images/favicon.ico")
        self.b.clear_cookies()
        self.b.login(self.server.base, vornweb.DEMO_PASSWORD)

    def picture(self, name):
        return self.wait_until(PICTURE, name)

    def test_pages_through_the_trace_and_decodes_a_setup(self):
        b = self.b
        b.click("#viewtrace")
        self.wait_for_page("/viewtrace.cgi", "#trace")
        self.assertEqual(b.script(LINES), self.body[:200])
        b.click("#next")
        self.wait_for_page("viewtrace?offset=", "#trace")
        self.assertEqual(b.script(LINES), self.body[200:400])
        second = b.url()
        b.click("#last")
        self.wait_for_page("viewtrace?offset=-1", "#trace")
        self.assertEqual(b.script(LINES), self.body[-200:])
        self.assertEqual(b.script("return document.getElementById('next').style.display;"), "none")

        b.open(second)
        self.wait_for_page(second, "#trace")
        setup = b.script("var a = document.querySelector('#trace a:has(font[color=\"#ffff00\"])');"
                         "return a.textContent;")
        b.click('#trace a:has(font[color="#ffff00"])')
        self.wait_for_page("/dss1?dss1=", "#decoded tbody tr")
        self.assertEqual(b.script("return document.getElementById('label').textContent;"), "SETUP")
        self.assertEqual(b.script("return document.getElementById('direction').textContent;"), "sent")
        self.assertEqual(b.script("return document.getElementById('message').textContent;"),
                         setup[setup.index("D-X") if "D-X" in setup else setup.index("SIG-X"):])
        captions = b.script("return Array.from(document.querySelectorAll('#rows tr.element'), r => r.textContent);")
        self.assertEqual(captions, ["Information Element Bearer capability", "Information Element Channel identification",
                                    "Information Element Called party number"])
        values = b.script("return Array.from(document.querySelectorAll('#rows tr'), r => r.cells[r.cells.length - 1]"
                          ".textContent);")
        self.assertIn("Recommendation G.711 A-law", values)
        b.click("#back")
        self.wait_for_page("viewtrace?offset=", "#trace")
        self.assertEqual(b.url(), second)

    def test_trace_text_is_shown_as_text(self):
        b = self.b
        hostile = ["12:00 Log: <img src=x onerror=\"document.title='pwned'\"> & <b>bold</b> @prev@",
                   "12:00 Log: <script>document.title='pwned'</script>",
                   "12:00 SIG-R(008) 08 01 81 45 08 02 80 90 \"><img src=x onerror=\"document.title='pwned'\">"]
        self.server.write_trace("\n".join(hostile) + "\n")
        b.open(self.server.base + "/viewtrace.cgi")
        self.wait_for_page("/viewtrace.cgi", "#trace")
        self.assertEqual(b.script(LINES), hostile)
        self.assertEqual(b.script("return document.querySelectorAll('#trace img, #trace script, #trace b').length;"), 0)
        b.click("#trace a")
        self.wait_for_page("/dss1?dss1=", "#decoded tbody tr")
        self.assertEqual(b.script("return document.getElementById('message').textContent;"), hostile[2][6:])
        self.assertEqual(b.script("return document.querySelectorAll('img').length;"), 0)
        self.assertNotIn("pwned", b.script("return document.title;"))

    def test_analysis_from_the_viewer(self):
        b = self.b
        b.open(self.server.base + "/viewtrace?offset=-1")
        self.wait_for_page("viewtrace?offset=-1", "#trace")
        b.click('#trace a:has(font[color="#C0C0C0"])')
        self.wait_for_page("/analysis?offset=", "#parameters")
        offset = b.script("return document.getElementById('offset').value;")
        self.assertEqual(b.url(), self.server.base + "/analysis?offset=" + offset)
        eye, spectrum, signal = self.picture("eye"), self.picture("fft"), self.picture("signal")
        self.assertEqual([eye[0], spectrum[0], signal[0]], [480, 480, 480])

        b.script("document.getElementById('fftsize').value = '512';")
        b.click("#analyse")
        self.wait_for_page("fftsize=512", "#parameters")
        self.assertEqual(b.script("return document.getElementById('fftsize').value;"), "512")
        self.assertNotEqual(self.picture("fft"), spectrum)

        b.fill("#rangex", "800")
        b.click("#analyse")
        self.wait_for_page("rangex=800&", "#parameters")
        self.assertNotEqual(self.picture("signal"), signal)

        b.fill("#step", "500")
        b.click("#forward")
        self.wait_for_page("dir=1", "#parameters")
        self.assertEqual(b.script("return document.getElementById('spot').value;"), "500")
        b.click("#trace")
        self.wait_for_page("viewtrace?offset=" + offset, "#trace")
        self.assertIn(" Audio ch1", b.text())


if __name__ == "__main__":
    unittest.main()
