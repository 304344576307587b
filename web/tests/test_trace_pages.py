"""The trace viewer, the D-channel page and the audio-tap analysis page over HTTP, through xinetd."""
import html
import os
import re
import unittest
import urllib.parse

import trace_fixture
import trace_server
from root_required import root_required

LINK = re.compile(r'<A HREF="([^"]*)"><FONT COLOR=(#[0-9a-fA-F]{6})>([^<]*)</FONT></A>')


def trace_lines(page):
    """The lines of the viewer's pre block as plain text, links taken out."""
    block = page.split('<pre id="trace">\n', 1)[1].split("</pre>", 1)[0]
    return [html.unescape(LINK.sub(r"\3", line)) for line in block.split("\n")[:-1]]


def paging(page, name):
    return re.search(r'id="%s" href="viewtrace\?offset=(-?\d+)"' % name, page).group(1)


@root_required
class TracePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = trace_server.TraceServer(trace_server.sample_trace()).__enter__()
        cls.token = cls.server.login()
        cls.sample = trace_server.sample_trace()
        cls.base = cls.sample.index(trace_fixture.MARKER_LINE) + len(trace_fixture.MARKER_LINE) + 1
        cls.body = cls.sample[cls.base:].split("\n")[:-1]

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.server.write_trace(self.sample)

    def get(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, path)
        return reply.text

    def error(self, path):
        page = self.get(path)
        self.assertIn('<p id="error_line0">Exception', page, path)
        return page

    def test_pages_through_the_sample_trace(self):
        first = self.get("/viewtrace.cgi")
        self.assertEqual(trace_lines(first), self.body[:200])
        self.assertEqual(paging(first, "prev"), "0")
        second = self.get("/viewtrace?offset=" + paging(first, "next"))
        self.assertEqual(trace_lines(second), self.body[200:400])
        self.assertEqual(paging(second, "prev"), str(self.base))
        last = self.get("/viewtrace?offset=" + paging(second, "next"))
        self.assertEqual(trace_lines(last), self.body[400:])
        self.assertEqual(paging(last, "next"), "-1")
        self.assertEqual(trace_lines(self.get("/viewtrace?offset=-1")), self.body[-200:])

    def test_query_offsets_out_of_range(self):
        cases = [("0", self.body[:200]), ("3", self.body[:200]), ("abc", self.body[:200]),
                 ("-5", self.body[-200:]), ("99999999999", self.body[-200:]), ("4294967295", self.body[-200:]),
                 (str(len(self.sample) + 10), self.body[-200:])]
        for offset, lines in cases:
            self.assertEqual(trace_lines(self.get("/viewtrace?offset=" + offset)), lines, offset)
        page = self.error("/viewtrace?from=1")
        self.assertIn("HTML Key Not Found", page)
        self.assertIn('<p id="error_line1">offset</p>', page)

    def test_links_of_the_viewer(self):
        page = self.get("/viewtrace.cgi")
        links = LINK.findall(page)
        setup = [link for link in links if " 05 04 03 80 90" in link[2]][0]
        self.assertEqual(setup[1], "#ffff00")
        query = urllib.parse.urlsplit(setup[0]).query
        self.assertEqual(urllib.parse.parse_qs(query)["dss1"], [html.unescape(setup[2])])
        self.assertEqual(urllib.parse.parse_qs(query)["offset"], [str(self.base)])
        decoded = self.get("/" + setup[0])
        self.assertIn('label = "SETUP";\ndirection = 1;', decoded)
        self.assertIn('Bearer capability";', decoded)
        self.assertIn('href="viewtrace?offset=%d"' % self.base, decoded)
        colours = {colour for _, colour, text in links if "SIG-R" in text or "D-R" in text}
        self.assertEqual(colours, {"#00ff00", "#ff0000"})  # the far side proceeds, alerts, connects and releases

        audio = self.get("/viewtrace?offset=-1")
        target = [link for link in LINK.findall(audio) if " Audio " in link[2]][0]
        self.assertEqual(target[1], "#C0C0C0")
        self.assertRegex(target[0], r"^analysis\?offset=\d+$")

    def test_trace_text_never_becomes_markup(self):
        hostile = [
            '12:00 Log: <script>document.title="x"</script>',
            '12:00 Log: <img src=x onerror=alert(1)> & "quoted" \'single\' @next@ @prev@',
            "12:00 SIG-R(012) 08 01 81 45 08 02 80 90 \"><script>alert(1)</script>",
        ]
        binary = b"\x00\x01\xff\xfe<b>bin</b>\t\r\n" + b"x" * 300000 + b"\n"
        self.server.write_trace(("\n".join(hostile) + "\n").encode() + binary)
        page = self.get("/viewtrace.cgi")
        block = page.split('<pre id="trace">', 1)[1].split("</pre>", 1)[0]
        self.assertNotIn("<script", block.lower())
        self.assertNotIn("<img", block.lower())
        self.assertNotIn("<b>", block)
        self.assertNotIn("@next@", block)
        lines = trace_lines(page)
        self.assertEqual(lines[:3], hostile)
        self.assertEqual(lines[3], "....<b>bin</b>..")
        # The D-channel line's link keeps its quotes inside the percent-encoded address.
        address = LINK.findall(page)[0][0]
        self.assertNotRegex(address, r'[ "<>]')
        decoded = self.get("/" + address)
        self.assertNotIn("<script>alert", decoded)
        self.assertIn('msg = "SIG-R(012) 08 01 81 45 08 02 80 90 \\"\\x3E\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E";',
                      decoded)

    def test_missing_trace_file(self):
        os.unlink(self.server.path("vorntrace.txt"))
        for path in ["/viewtrace.cgi", "/analysis?offset=0"]:
            page = self.error(path)
            self.assertIn("File Not Found", page, path)
            self.assertIn('<p id="error_line1">vorntrace.txt</p>', page, path)

    def test_undecodable_lines_give_an_error_page(self):
        for line, text in [("", "no trace line to decode"), ("hello", "not a decodable D-channel message"),
                           ("SIG-R(004) 08 01 81 7D", "not a decodable D-channel message")]:
            page = self.error("/dss1?dss1=" + urllib.parse.quote(line) + "&offset=0")
            self.assertIn('<p id="error_line1">%s</p>' % text, page, line)
        self.assertIn("HTML Key Not Found", self.error("/dss1?offset=0"))
        self.assertIn("Bad Arguments", self.error("/dss1?dss1=ab%4"))

    def test_analysis_pictures(self):
        offset = self.sample.index(" Audio ch1") - 12
        page = self.get("/analysis?offset=%d&fftsize=200&rangex=800&spot=2000" % offset)
        self.assertIn('name="offset" value="%d"' % offset, page)
        self.assertIn('getElementById("fftsize").value = "256";', page)
        self.assertIn('name="rangex" value="800"', page)
        # Each showing has pictures of its own, so that concurrent viewers never share a file.
        prefix = re.search(r'<img id="eye" src="(/images/analysis-[0-9a-f]{16}-)eye.jpg"', page).group(1)
        again = self.get("/analysis?offset=%d&fftsize=200&rangex=800&spot=2000" % offset)
        self.assertNotIn(prefix, again)
        for name in ["eye", "fft", "signal"]:
            self.assertIn('src="%s%s.jpg"' % (prefix, name), page)
            picture = self.server.get("%s%s.jpg" % (prefix, name), self.token)
            self.assertEqual(picture.status, 200, name)
            self.assertEqual(picture.header("content-type"), "image/jpeg", name)
            self.assertEqual(picture.body[:2], b"\xff\xd8", name)
        self.assertGreater(os.path.getsize(os.path.join(self.server.folder, "vorntrace.wav")), 4000 * 2)

    def test_absurd_query_values_are_bounded(self):
        page = self.get("/analysis?offset=-7&spot=-1&step=0&rangex=-5&rangey=99999999999999&fftsize=99999999999"
                        "&ulaw=x&dir=-99999999999")
        for name, value in [("offset", "0"), ("spot", "0"), ("step", "1"), ("rangex", "64"), ("rangey", "2147483647")]:
            self.assertIn('name="%s" value="%s"' % (name, value), page, name)
        self.assertIn('getElementById("fftsize").value = "1024";', page)

    def test_malformed_audio_lines_still_analysed(self):
        garbage = ["12:00 Audio ch1 SAMPLE 12345 GGGG 0x10 -1", "12:00 Audio ch1 DSP EYE zz", "12:00 Audio",
                   "12:00 Audio ch1 DSP Download -5", "12:00 Audio ch1 DSP KERNEL " + "FFFF " * 5000,
                   "\x00\x01 Audio \xff SAMPLE 0101"]
        self.server.write_trace("\n".join(garbage) + "\n")
        page = self.get("/analysis?offset=0")
        self.assertIn('id="pictures"', page)
        signal = re.search(r'src="(/images/analysis-[0-9a-f]{16}-signal.jpg)"', page).group(1)
        self.assertEqual(self.server.get(signal, self.token).body[:2], b"\xff\xd8")


if __name__ == "__main__":
    unittest.main()
