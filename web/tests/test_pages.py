"""Pages that storage.ini declares, served through xinetd by vorn_httpd with the test value classes."""
import os
import unittest

import vornweb
from root_required import root_required

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


def page_files():
    files = {}
    for name in os.listdir(PAGES):
        with open(os.path.join(PAGES, name)) as page:
            files[name] = page.read()
    return files


@root_required
class DeclaredPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = vornweb.VornWebServer(binary=vornweb.HTTPD_WITH_TEST_VALUES, extra_files=page_files()).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.token = self.server.login()

    def test_view_and_submit(self):
        view = self.server.get("/note.cgi", self.token)
        self.assertEqual(view.status, 200)
        self.assertIsNone(view.header("content-length"))
        self.assertIn("Current note: ", view.text)
        done = self.server.submit("/note", "text=hello+there", self.token)
        self.assertIn('<p id="saved">Saved note: hello there</p>', done.text)
        with open(self.server.path("note.txt")) as stored:
            self.assertEqual(stored.read(), "hello there")
        self.assertIn("Current note: hello there", self.server.get("/note.cgi", self.token).text)

    def test_pages_need_login(self):
        self.assertIn('<form id="login"', self.server.get("/note.cgi").text)
        self.assertIn('<form id="login"', self.server.get("/note?text=x").text)

    def test_changes_come_only_from_the_pages_own_form(self):
        self.server.submit("/note", "text=kept", self.token)
        form_token = self.server.form_token(self.token, "/note.cgi")
        other_session = self.server.login()
        self.assertNotEqual(self.server.form_token(other_session, "/note.cgi"), form_token)
        body = "text=forged&form_token=" + form_token
        forged = {
            "a GET, as an image link sends it": "GET /note?%s HTTP/1.0\r\nCookie: vorn_session=%s\r\n\r\n"
                                                % (body, self.token),
            "a POST without the token": "POST /note HTTP/1.0\r\nCookie: vorn_session=%s\r\nContent-Length: 11"
                                        "\r\n\r\ntext=forged" % self.token,
            "a POST with another session's token": "POST /note HTTP/1.0\r\nCookie: vorn_session=%s\r\n"
                                                   "Content-Length: %d\r\n\r\n%s" % (other_session, len(body), body),
            "a POST from another site": "POST /note HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:1\r\n"
                                        "Cookie: vorn_session=%s\r\nContent-Length: %d\r\n\r\n%s"
                                        % (self.server.port, self.token, len(body), body),
            "a POST referred by another site": "POST /note HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nReferer: "
                                               "http://127.0.0.1:1/forge.html\r\nCookie: vorn_session=%s\r\n"
                                               "Content-Length: %d\r\n\r\n%s"
                                               % (self.server.port, self.token, len(body), body),
        }
        for what, request in forged.items():
            reply = self.server.request(request)
            self.assertIn("The request was refused", reply.text, what)
            self.assertNotIn("Saved note", reply.text, what)
            with open(self.server.path("note.txt")) as stored:
                self.assertEqual(stored.read(), "kept", what)

    def test_value_exception_becomes_error_page(self):
        reply = self.server.get("/broken.cgi", self.token)
        self.assertEqual(reply.status, 200)
        self.assertRegex(reply.text, r"<p id=\"error_line0\">Exception 'Bad Arguments' in file 'src/value' at line '\d+'</p>")
        self.assertIn('<p id="error_line1">value &lt;b&gt;refused&lt;/b&gt;</p>', reply.text)

    def test_missing_form_field_becomes_error_page(self):
        reply = self.server.submit("/note", "other=1", self.token)
        self.assertIn("Exception 'HTML Key Not Found' in file 'src/value'", reply.text)
        self.assertIn('<p id="error_line1">text</p>', reply.text)

    def test_failed_apply_shows_error_page_of_instance(self):
        self.assertIn("Not applied: -1 adapter 2", self.server.submit("/card2", "x=1", self.token).text)
        self.assertIn("Current note: 0 adapter 1", self.server.get("/card1.cgi", self.token).text)

    def test_unknown_path_gets_error_reply(self):
        reply = self.server.get("/unknown.cgi", self.token)
        self.assertEqual(reply.status, 404)
        self.assertIn("File not found.", reply.text)


if __name__ == "__main__":
    unittest.main()
