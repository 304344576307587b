"""The call log and call statistics pages over HTTP, through xinetd."""
import re
import unittest

import call_log_server
from call_log_server import generated, record, ctime
from root_required import root_required

ENTRY = re.compile(r'info\[i\]\.remote = "([^"]*)";')


def remotes(page):
    return ENTRY.findall(page)


def pictures(page):
    """The name prefix of the statistics page's own pictures."""
    return re.search(r'<img id="total_calls24" src="/(images/statistics-[0-9a-f]{16}-)total_calls24.jpg"',
                     page).group(1)


def paging(page, name):
    return re.search(r'id="%s" href="callog\?offset=(-?\d+)"' % name, page).group(1)


@root_required
class CallLogPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = call_log_server.CallLogServer().__enter__()
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def get(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, path)
        self.assertNotIn('<p id="error_line0">', reply.text, path)
        return reply.text

    def test_pages_fifty_lines_a_page(self):
        current = "# calls since the last rotation\n" + generated(120, 200)
        self.server.write_logs({"vorncalls.log": current, "vorncalls.log.1": generated(200)})
        numbers = [str(k) for k in range(200, 320)]
        first = self.get("/callog.cgi")
        self.assertEqual(remotes(first), numbers[:49])
        self.assertEqual(paging(first, "prev"), "0")
        second = self.get("/callog?offset=" + paging(first, "next"))
        self.assertEqual(remotes(second), numbers[49:99])
        third = self.get("/callog?offset=" + paging(second, "next"))
        self.assertEqual(remotes(third), numbers[99:])
        self.assertEqual(paging(third, "next"), "-1")
        self.assertEqual(self.get("/callog?offset=" + paging(third, "prev")), second)
        self.assertEqual(remotes(self.get("/callog?offset=-1")), numbers[-50:])
        self.assertIn('info[i]     = new Object();\ninfo[i].dir = "none";', first)

    def test_fields_are_script_text(self):
        hostile = record("IN", ctime(3, 10, 0), "00:01:00", '</script><script>document.title="pwned"</script>',
                         "a\\b \"q\" 'single'", "@no_file@ <b>Voice</b>")
        self.server.write_logs({"vorncalls.log": hostile})
        page = self.get("/callog.cgi")
        script = page.split("var i = 0;", 1)[1].split("</script>", 1)[0]
        self.assertIn('info[i].remote = "\\x3C/script\\x3E\\x3Cscript\\x3Edocument.title=\\"pwned\\"'
                      '\\x3C/script\\x3E";', script)
        self.assertIn('info[i].local = "a\\\\b \\"q\\" \'single\'";', script)
        self.assertIn('info[i].type = "\\x40no_file\\x40 \\x3Cb\\x3EVoice\\x3C/b\\x3E";', script)
        self.assertIn('if ("0" == "1")', page)

    def test_missing_empty_and_corrupt_call_log(self):
        self.server.write_logs({})
        page = self.get("/callog.cgi")
        self.assertIn('if ("1" == "1")', page)
        self.assertEqual(remotes(page), [])
        self.server.write_logs({"vorncalls.log": ""})
        self.assertEqual(remotes(self.get("/callog.cgi")), [])
        corrupt = b"\x00\xff\x01garbage\n" + generated(2).encode() + b"IN,,,\n" + b"x" * 200000 + b"\n"
        self.server.write_logs({"vorncalls.log": corrupt})
        page = self.get("/callog.cgi")
        self.assertEqual(remotes(page), ["0", "1"])
        # The overlong line is cut at the end of the page's window: it is left out too.
        self.assertIn('<span id="skipped_count">3</span>', page)

    def test_statistics_pictures_of_the_log_and_its_copies(self):
        self.server.write_logs({"vorncalls.log": generated(48, 48), "vorncalls.log.1": generated(48),
                                "vorncalls.log.3": generated(500, 1000)})
        page = self.get("/statistics.cgi")
        prefix = pictures(page)
        # Each showing draws pictures of its own, so that concurrent viewers never share a file.
        self.assertNotEqual(pictures(self.get("/statistics.cgi")), prefix)
        self.assertIn('if ("1" != "1")', page)
        self.assertIn('info[i].image = "%stotal_adapter1_24.jpg";\ni++;' % prefix, page)
        self.assertIn('<span id="skipped_count">0</span>', page)
        shown = ["total_calls24", "total_incoming_calls24", "total_outgoing_calls24", "services", "incoming_outgoing",
                 "total_day_of_week", "total_day_of_month", "midle_duration_day_of_week", "total_duration"]
        for name in shown:
            self.assertIn('src="/%s%s.jpg"' % (prefix, name), page)
        for name in shown + ["total_adapter1_24"]:
            picture = self.server.get("/%s%s.jpg" % (prefix, name), self.token)
            self.assertEqual(picture.status, 200, name)
            self.assertEqual(picture.header("content-type"), "image/jpeg", name)
            self.assertEqual(picture.body[:2], b"\xff\xd8", name)

    def test_statistics_of_missing_empty_and_corrupt_logs(self):
        self.server.write_logs({})
        page = self.get("/statistics.cgi")
        self.assertIn('if ("0" != "1")', page)
        self.assertIn('var i = 0;\n\ninfo[i] = new Object();\ninfo[i].image = "none";', page)
        self.server.write_logs({"vorncalls.log": ""})
        self.assertIn('if ("1" != "1")', self.get("/statistics.cgi"))
        corrupt = (b"\x00\xff,\x01garbage,\n\x01\xff,garbage,\n" + generated(3).encode() + b"IN,Mon Mar 99 10:00:00 2025,00:01:00,\n"
                   + b"y" * 100000 + b"\n")
        self.server.write_logs({"vorncalls.log": corrupt})
        page = self.get("/statistics.cgi")
        self.assertIn('<span id="skipped_count">3</span>', page)
        self.assertIn('info[i].image = "%stotal_adapter1_24.jpg";' % pictures(page), page)


if __name__ == "__main__":
    unittest.main()
