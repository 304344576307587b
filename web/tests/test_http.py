"""vorn_httpd under xinetd: login, sessions, static files, error replies, MIME types."""
import concurrent.futures
import os
import re
import socket
import subprocess
import time
import unittest

import vornweb
from root_required import root_required

# What only the login page holds: every other page has a form too, Log out.
LOGIN_FORM = '<form id="login"'
IMAGES = {
    "images/a.gif": b"GIF89a", "images/a.png": b"\x89PNG", "images/a.css": "p {}",
    "images/a.jpg": b"\xff\xd8", "images/a.jpeg": b"\xff\xd8", "images/a.wav": b"RIFF",
    "images/a.tar.gz": b"\x1f\x8b", "images/a.HTML": "<p>", "images/noext": "x", "images/a.htm": "<p>",
    "images/a.mp3": b"ID3", "images/a.pac": "function", "images/button_linux.gif": b"GIF89a",
}


@root_required
class LoginAndStaticFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = vornweb.VornWebServer(extra_files=IMAGES).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.token = self.server.login()

    def test_login_page_before_login(self):
        for path in ["/", "/index.html", "/storage.ini", "/login/login", "/images/a.gif", "/logout.cgi"]:
            reply = self.server.get(path)
            self.assertEqual(reply.status, 200, path)
            self.assertIn('<form id="login" action="/login" method="post">', reply.text, path)
            self.assertIsNone(reply.header("set-cookie"), path)

    def test_login_with_curl(self):
        jar = os.path.join(self.server.folder, "jar")
        login = subprocess.run(["curl", "-s", "-i", "-c", jar, "--data-urlencode", "data=" + vornweb.DEMO_PASSWORD,
                                self.server.base + "/login"], capture_output=True, text=True, check=True).stdout
        self.assertIn('http-equiv="refresh"', login)
        cookie = [line for line in login.splitlines() if line.lower().startswith("set-cookie:")]
        self.assertEqual(len(cookie), 1)
        self.assertRegex(cookie[0], r"^Set-Cookie: vorn_session=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Strict\s*$")
        index = subprocess.run(["curl", "-s", "-b", jar, self.server.base + "/"], capture_output=True, text=True,
                               check=True).stdout
        self.assertIn('<button id="logout" class="link" form="logout_form">Log out</button>', index)
        form_token = re.search(r'<form id="logout_form" method="post" action="/logout.cgi">'
                               r'<input type="hidden" name="form_token" value="([0-9a-f]{64})"></form>', index)
        self.assertIsNotNone(form_token, index)
        logout = subprocess.run(["curl", "-s", "-i", "-b", jar, "-c", jar, "--data", "form_token=" + form_token[1],
                                 self.server.base + "/logout.cgi"], capture_output=True, text=True, check=True).stdout
        self.assertIn('http-equiv="refresh"', logout)
        again = subprocess.run(["curl", "-s", "-b", jar, self.server.base + "/"], capture_output=True, text=True,
                               check=True).stdout
        self.assertIn(LOGIN_FORM, again)

    def test_marker_is_named_by_token_with_mode_0600(self):
        marker = self.server.path("login/" + self.token)
        status = os.stat(marker)
        self.assertEqual(status.st_mode & 0o777, 0o600)
        self.assertEqual(status.st_uid, 0)
        # It holds the session's form token, which is not the session token.
        with open(marker) as content:
            form_token = content.read()
        self.assertRegex(form_token, "^[0-9a-f]{64}$")
        self.assertNotEqual(form_token, self.token)

    def test_protected_and_illegal_names(self):
        cases = [
            ("/storage.ini", 403, "File is protected."),
            ("/login/login", 403, "File is protected."),
            ("/login.html", 403, "File is protected."),
            ("/images/../login/login", 400, "Illegal filename."),
            ("/images/..", 400, "Illegal filename."),
            ("/..", 400, "Illegal filename."),
            ("/../etc/passwd", 400, "Illegal filename."),
            ("//etc/passwd", 400, "Illegal filename."),
            ("/images", 302, "Directories must end with a slash."),
            ("/images/", 403, "File is protected."),
            ("/login/", 403, "File is protected."),
            ("/nothing.cgi", 404, "File not found."),
            ("/index.html?x=1", 404, "File not found."),
        ]
        for path, status, text in cases:
            reply = self.server.get(path, self.token)
            self.assertEqual(reply.status, status, path)
            self.assertIn(text, reply.text, path)
        self.assertEqual(self.server.get("/images", self.token).header("location"), "/images/")

    def test_static_files_and_mime_types(self):
        cases = [
            ("/", "text/html; charset=iso-8859-1"),
            ("/index.html", "text/html; charset=iso-8859-1"),
            ("/images/a.gif", "image/gif"), ("/images/a.png", "image/png"), ("/images/a.css", "text/css"),
            ("/images/a.jpg", "image/jpeg"), ("/images/a.jpeg", "image/jpeg"), ("/images/a.wav", "audio/wav"),
            ("/images/a.tar.gz", "application/x-gzip"), ("/images/a.htm", "text/html; charset=iso-8859-1"),
            ("/images/a.HTML", "text/plain; charset=iso-8859-1"), ("/images/noext", "text/plain; charset=iso-8859-1"),
            ("/images/a.mp3", "audio/mpeg"), ("/images/a.pac", "application/x-ns-proxy-autoconfig"),
            ("/images/favicon.ico", "image/x-icon"),
        ]
        for path, mime in cases:
            reply = self.server.get(path, self.token)
            self.assertEqual(reply.status, 200, path)
            self.assertEqual(reply.header("content-type"), mime, path)
            self.assertEqual(int(reply.header("content-length")), len(reply.body), path)
            if mime == "image/jpeg" or path in ("/", "/index.html"):  # the main page holds the form token
                self.assertIsNone(reply.header("last-modified"), path)
            else:
                self.assertRegex(reply.header("last-modified"), r"GMT$", path)
        with open(self.server.path("images/a.gif"), "rb") as original:
            self.assertEqual(self.server.get("/images/a.gif", self.token).body, original.read())

    def test_two_images_free_without_login(self):
        for path in ["/images/favicon.ico", "/images/button_linux.gif"]:
            reply = self.server.get(path)
            self.assertEqual(reply.status, 200, path)
            self.assertNotIn(LOGIN_FORM, reply.text)

    def test_session_is_bound_to_token_not_address(self):
        self.assertIn(LOGIN_FORM, self.server.get("/").text)  # same address, no cookie
        self.assertIn(LOGIN_FORM, self.server.get("/", "0" * 64).text)  # unknown token
        self.assertIn(LOGIN_FORM, self.server.get("/", "../login/login").text)
        self.assertNotIn(LOGIN_FORM, self.server.get("/", self.token).text)

    def test_login_only_by_post(self):
        reply = self.server.get("/login?data=" + vornweb.DEMO_PASSWORD)
        self.assertIn(LOGIN_FORM, reply.text)
        self.assertIsNone(reply.header("set-cookie"))

    def test_wrong_password(self):
        for password in ["wrong-password", vornweb.DEMO_PASSWORD.upper(), vornweb.DEMO_PASSWORD + "x", ""]:
            reply = self.server.post_login(password)
            self.assertIn(LOGIN_FORM, reply.text, password)
            self.assertIn('<p id="message">Wrong password.</p>', reply.text, password)
            self.assertIsNone(reply.header("set-cookie"), password)
        self.assertIn('<p id="message"></p>', self.server.get("/").text)  # no attempt, no message

    def test_guessing_is_slowed_down_across_processes(self):
        """Consecutive wrong passwords of an address are spaced 0, 0, 1, 2, 4 ... seconds apart, also
        when they come in parallel; the right password waits its turn, then starts afresh."""
        # Turns are whole seconds: a wait may come out up to a second shorter. Every wait is measured
        # from the first guess, as a lower bound: a loaded machine only makes the replies come later.
        first = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(5) as pool:
            replies = list(pool.map(lambda i: self.server.post_login("guess-%d" % i), range(5)))
        for reply in replies:
            self.assertIn("Wrong password.", reply.text)
        self.assertGreaterEqual(time.monotonic() - first, 1.9)  # the fifth's turn came 3 s after the first
        self.assertEqual(len(self.server.login()), 64)
        self.assertGreaterEqual(time.monotonic() - first, 5.9)  # its turn came 7 s after the first
        # Starting afresh means no wait at all; the count kept would have meant 8 s more.
        start = time.monotonic()
        self.assertIn("Wrong password.", self.server.post_login("after-the-right-one").text)
        self.assertLess(time.monotonic() - start, 5)
        with open(self.server.path("login/throttle")) as table:
            self.assertRegex(table.read(), r"^127\.0\.0\.1 1 \d+\n$")

    def test_parallel_requests_of_one_session_all_get_their_page(self):
        marker = self.server.path("login/" + self.token)
        os.utime(marker, (time.time() - 100, time.time() - 100))
        before = os.stat(marker)
        paths = ["/", "/images/a.css", "/images/a.gif", "/index.html"] * 8
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            replies = list(pool.map(lambda path: (path, self.server.get(path, self.token)), paths * 3))
        for path, reply in replies:
            self.assertEqual(reply.status, 200, path)
            self.assertNotIn('<form id="login"', reply.text, path)
        # The marker was refreshed in place, never removed and made anew.
        after = os.stat(marker)
        self.assertEqual(after.st_ino, before.st_ino)
        self.assertGreater(after.st_mtime, before.st_mtime + 90)

    def test_each_login_gets_new_token(self):
        other = self.server.login()
        self.assertNotEqual(other, self.token)
        self.assertNotIn(LOGIN_FORM, self.server.get("/", other).text)
        self.assertNotIn(LOGIN_FORM, self.server.get("/", self.token).text)

    def test_idle_marker_rules(self):
        marker = self.server.path("login/" + self.token)
        now = time.time()
        os.utime(marker, (now - 890, now - 890))
        self.assertNotIn(LOGIN_FORM, self.server.get("/", self.token).text)
        self.assertGreater(os.stat(marker).st_mtime, now - 10)  # every request restarts the period
        os.utime(marker, (now - 901, now - 901))
        self.assertIn(LOGIN_FORM, self.server.get("/", self.token).text)
        fresh = self.server.login()
        future = self.server.path("login/" + fresh)
        os.utime(future, (now + 3600, now + 3600))
        self.assertIn(LOGIN_FORM, self.server.get("/", fresh).text)

    def test_marker_with_wrong_mode_or_owner_is_removed(self):
        for change in [lambda path: os.chmod(path, 0o644), lambda path: os.chown(path, 1, 0)]:
            token = self.server.login()
            marker = self.server.path("login/" + token)
            change(marker)
            self.assertIn(LOGIN_FORM, self.server.get("/", token).text)
            self.assertFalse(os.path.exists(marker))

    def test_logout_only_by_the_pages_form(self):
        form_token = self.server.form_token(self.token, "/")
        marker = self.server.path("login/" + self.token)
        refused = [
            ("a link", self.server.get("/logout.cgi", self.token)),
            ("a link with the token", self.server.get("/logout.cgi?form_token=" + form_token, self.token)),
            ("a wrong token", self.server.submit("/logout.cgi", "", self.token, form_token="0" * 64)),
            ("another site's page", self.server.request(
                "POST /logout.cgi HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nOrigin: http://elsewhere\r\n"
                "Cookie: vorn_session=%s\r\nContent-Length: 75\r\n\r\nform_token=%s"
                % (self.server.port, self.token, form_token))),
        ]
        for what, reply in refused:
            self.assertEqual(reply.status, 403, what)
            self.assertIn("Still logged in: ", reply.text, what)
            self.assertIsNone(reply.header("set-cookie"), what)
            self.assertTrue(os.path.exists(marker), what)
        self.assertNotIn(LOGIN_FORM, self.server.get("/", self.token).text)

        reply = self.server.submit("/logout.cgi", "", self.token, form_token=form_token)
        self.assertIn('http-equiv="refresh"', reply.text)
        self.assertEqual(reply.header("set-cookie"),
                         "vorn_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict")
        self.assertFalse(os.path.exists(marker))
        self.assertIn(LOGIN_FORM, self.server.get("/", self.token).text)

    def test_refused_requests(self):
        cases = [
            ("", 400, "No request found."),
            ("GARBAGE\r\n\r\n", 400, "Can't parse request."),
            ("GET /\r\n\r\n", 400, "Can't parse request."),
            ("GET / HTTP/1.0" + "x" * 10000 + "\r\n\r\n", 400, "Can't parse request."),
            ("HEAD / HTTP/1.0\r\n\r\n", 501, "That method is not implemented."),
            ("POST /login HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 501, "That method is not implemented."),
            ("POST /login HTTP/1.0\r\nContent-Length: 9998\r\n\r\ndata=x", 501, "That method is not implemented."),
            ("GET index.html HTTP/1.0\r\n\r\n", 400, "Bad filename."),
        ]
        for request, status, text in cases:
            reply = self.server.request(request)
            self.assertEqual(reply.status, status, request[:40])
            self.assertIn(text, reply.text, request[:40])
        # Forms are posted to pages only, never to a file.
        for path in ("/index.html", "/images/a.gif", "/nothing.cgi"):
            reply = self.server.request("POST %s HTTP/1.0\r\nCookie: vorn_session=%s\r\nContent-Length: 6\r\n\r\n"
                                        "data=x" % (path, self.token))
            self.assertEqual(reply.status, 501, path)
            self.assertIn("That method is not implemented.", reply.text, path)

    def test_login_body_shorter_or_longer_than_length(self):
        body = "data=" + vornweb.DEMO_PASSWORD
        longer = self.server.request("POST /login HTTP/1.0\r\nContent-Length: %d\r\n\r\n%sjunk" % (len(body), body))
        self.assertIsNotNone(longer.header("set-cookie"))
        shorter = self.server.request("POST /login HTTP/1.0\r\nContent-Length: 200\r\n\r\n" + body)
        self.assertIsNotNone(shorter.header("set-cookie"))  # the client ended its side: what came is the body
        cut = self.server.request("POST /login HTTP/1.0\r\nContent-Length: %d\r\n\r\n%s" % (len(body) - 1, body))
        self.assertIsNone(cut.header("set-cookie"))


@root_required
class PasswordFile(unittest.TestCase):
    def test_plain_password_line_still_accepted(self):
        with vornweb.VornWebServer(password="plain-pass", hashed=False) as server:
            self.assertEqual(len(server.login("plain-pass")), 64)
            self.assertIn(LOGIN_FORM, server.post_login("plain-pas").text)

    def test_hashed_password_file_holds_no_password(self):
        with vornweb.VornWebServer() as server:
            with open(server.path("login/login")) as stored:
                line = stored.read()
            self.assertTrue(line.startswith("$"))
            self.assertNotIn(vornweb.DEMO_PASSWORD, line)
            self.assertEqual(len(server.login()), 64)

    def test_unusable_password_files_refuse_every_login(self):
        with vornweb.VornWebServer(password="short6", hashed=False) as server:
            self.assertIn(LOGIN_FORM, server.post_login("short6").text)
        with vornweb.VornWebServer() as server:
            token = server.login()
            os.chmod(server.path("login/login"), 0o640)
            self.assertIn(LOGIN_FORM, server.post_login(vornweb.DEMO_PASSWORD).text)
            self.assertNotIn(LOGIN_FORM, server.get("/", token).text)  # logged-in clients stay logged in

    def test_missing_password_file(self):
        with vornweb.VornWebServer(password=None) as server:
            reply = server.get("/")
            self.assertEqual(reply.status, 400)
            self.assertIn("Bad filename.", reply.text)
            self.assertEqual(server.get("/images/favicon.ico").status, 200)



def server_processes(server):
    """The vorn_httpd processes serving this server's document root."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if words[0].endswith(os.path.basename(server.binary).encode()) and server.docroot.encode() in words:
            count += 1
    return count


@root_required
class SlowClients(unittest.TestCase):
    """A client has VORN_REQUEST_SECONDS (here 1) to send its whole request; xinetd limits processes."""

    @classmethod
    def setUpClass(cls):
        cls.server = vornweb.VornWebServer(env={"VORN_REQUEST_SECONDS": "1"}, limited=True).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def test_a_slow_client_is_dropped_after_the_read_time(self):
        body = "data=" + vornweb.DEMO_PASSWORD[:3]
        cases = {
            "half a request line": "GET /index.ht",
            "headers without their end": "GET / HTTP/1.0\r\nHost: x\r\n",
            "a login body shorter than promised": "POST /login HTTP/1.0\r\nContent-Length: 9000\r\n\r\n" + body,
        }
        for what, data in cases.items():
            start = time.monotonic()
            reply = self.server.request(data, half_close=False)
            waited = time.monotonic() - start
            self.assertEqual(reply.status, 408, what)
            self.assertIn("The request was not sent in time.", reply.text, what)
            self.assertGreaterEqual(waited, 0.9, what)
            self.assertLess(waited, 5, what)

    def test_many_slow_clients_hold_few_processes_and_briefly(self):
        connections = []
        try:
            for _ in range(40):
                connection = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
                connection.sendall(b"GET /index.ht")
                connections.append(connection)
            time.sleep(0.3)
            self.assertLessEqual(server_processes(self.server), vornweb.PER_SOURCE)
            deadline = time.monotonic() + 5
            while server_processes(self.server) > 0 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(server_processes(self.server), 0)
        finally:
            for connection in connections:
                connection.close()
        self.assertEqual(self.server.get("/").status, 200)  # the login page: the server serves again


if __name__ == "__main__":
    unittest.main()
