"""vorn_httpd under xinetd: login, sessions, static files, error replies, MIME types."""
import concurrent.futures
import os
import re
import select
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
            self.forget_guesses()  # each its own first try: none waits for its turn
            reply = self.server.post_login(password)
            self.assertEqual(reply.status, 200, password)
            self.assertIn(LOGIN_FORM, reply.text, password)
            self.assertIn('<p id="message">Wrong password.</p>', reply.text, password)
            self.assertIsNone(reply.header("set-cookie"), password)
        self.assertIn('<p id="message"></p>', self.server.get("/").text)  # no attempt, no message
        self.forget_guesses()

    def forget_guesses(self):
        if os.path.exists(self.server.path("login/throttle")):
            os.unlink(self.server.path("login/throttle"))

    def test_an_attempt_before_its_turn_is_answered_at_once(self):
        """After wrong passwords an address waits for its next turn: an attempt before it, even with the
        right password, is answered at once with when to try again, and a burst of them holds no server
        process while it waits."""
        table = "127.0.0.1 6 %d\n" % (time.time() + 50)
        with open(self.server.path("login/throttle"), "w") as out:
            out.write(table)
        os.chmod(self.server.path("login/throttle"), 0o600)
        try:
            start = time.monotonic()
            with concurrent.futures.ThreadPoolExecutor(20) as pool:
                guesses = list(pool.map(lambda i: self.server.post_login("guess-%d" % i), range(19)))
                right = pool.submit(self.server.post_login, vornweb.DEMO_PASSWORD).result()
            self.assertLess(time.monotonic() - start, 10)  # the turn is 50 s away: nobody waited for it
            for reply in guesses + [right]:
                self.assertEqual(reply.status_line, "HTTP/1.0 429 Too Many Requests")
                retry = int(reply.header("retry-after"))
                self.assertTrue(35 <= retry <= 50, retry)
                self.assertIn('<p id="message">Too many wrong passwords from your address: try again in %d seconds.</p>'
                              % retry, reply.text)
                self.assertIn(LOGIN_FORM, reply.text)
                self.assertIsNone(reply.header("set-cookie"))
            with open(self.server.path("login/throttle")) as kept:
                self.assertEqual(kept.read(), table)  # the early attempts moved nothing
            self.assertNotIn(LOGIN_FORM, self.server.get("/", self.token).text)  # the session is served meanwhile
        finally:
            self.forget_guesses()
        self.assertEqual(len(self.server.login()), 64)

    def test_every_reply_forbids_framing(self):
        """No reply of the server may be shown in another page's frame, whatever made it."""
        def throttled():
            with open(self.server.path("login/throttle"), "w") as out:
                out.write("127.0.0.1 6 %d\n" % (time.time() + 50))
            try:
                return self.server.post_login("guess")
            finally:
                self.forget_guesses()

        replies = {
            "the login page": lambda: self.server.get("/"),
            "the login's redirect": lambda: self.server.post_login(vornweb.DEMO_PASSWORD),
            "a wrong password": lambda: self.server.post_login("wrong-password"),
            "an attempt before its turn": throttled,
            "the main page": lambda: self.server.get("/", self.token),
            "a static file": lambda: self.server.get("/images/a.gif", self.token),
            "a free image": lambda: self.server.get("/images/favicon.ico"),
            "a page of the engine": lambda: self.server.get("/help.cgi", self.token),
            "the engine's error page": lambda: self.server.get("/viewtrace.cgi", self.token),
            "a form's result": lambda: self.server.submit("/help", "topic=Start", self.token),
            "a redirect to a folder": lambda: self.server.get("/images", self.token),
            "a protected file": lambda: self.server.get("/storage.ini", self.token),
            "a missing file": lambda: self.server.get("/nothing.cgi", self.token),
            "a refused logout": lambda: self.server.get("/logout.cgi", self.token),
            "a request that cannot be parsed": lambda: self.server.request("GARBAGE\r\n\r\n"),
            "a method not implemented": lambda: self.server.request("HEAD / HTTP/1.0\r\n\r\n"),
            "a form too long": lambda: self.server.request(
                "POST /help HTTP/1.0\r\nContent-Length: 10000\r\n\r\n" + "x" * 10000),
        }
        statuses = set()
        for what, reply in replies.items():
            reply = reply()
            statuses.add(reply.status)
            self.assertEqual(reply.headers.get("x-frame-options"), ["DENY"], what)
            self.assertEqual(reply.headers.get("content-security-policy"), ["frame-ancestors 'none'"], what)
        self.assertEqual(statuses, {200, 302, 400, 403, 404, 413, 429, 501})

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
            # A form too long or with a length that is no number of bytes: said so, not "not implemented";
            # a client that sends all of a form too long gets the reply whole, not a reset connection.
            ("POST /login HTTP/1.0\r\nContent-Length: 9998\r\n\r\ndata=" + "x" * 9993, 413,
             "The form's data is longer than the 9997 bytes this server takes."),
            ("POST /settings101 HTTP/1.0\r\nContent-Length: 200000\r\n\r\n" + "x" * 200000, 413,
             "The form's data is longer than the 9997 bytes this server takes."),
            ("POST /login HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\ndata=x", 413,
             "The form's data is longer than the 9997 bytes this server takes."),
            ("POST /login HTTP/1.0\r\nContent-Length: -5\r\n\r\ndata=x", 400,
             "The Content-Length is not a number of bytes."),
            ("POST /login HTTP/1.0\r\nContent-Length: six\r\n\r\ndata=x", 400,
             "The Content-Length is not a number of bytes."),
            ("GET index.html HTTP/1.0\r\n\r\n", 400, "Bad filename."),
        ]
        for request, status, text in cases:
            reply = self.server.request(request)
            self.assertEqual(reply.status, status, request[:40])
            self.assertIn(text, reply.text, request[:40])
            self.assertTrue(reply.text.rstrip().endswith("</HTML>"), request[:40])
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
    """The vorn_httpd processes this server's xinetd started. Only its children count: a sanitized
    server's leak check at its exit runs in a task of its own with the server's command line."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                words = cmdline.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as stat:
                parent = int(stat.read().rpartition(")")[2].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if (parent == server.process.pid and words[0].endswith(os.path.basename(server.binary).encode())
                and server.docroot.encode() in words):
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
        # Each client sends half a request and holds its connection: xinetd turns away those beyond
        # its limit, and a server answers 408 after the client's second and goes. The server side
        # must let go of every connection the clients still hold. The bounds are generous: a loaded
        # machine can keep a sanitized server from running for seconds, and the turned-away
        # clients' connections may be taken as servers end.
        connections = []
        try:
            for _ in range(40):
                connection = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
                connection.sendall(b"GET /index.ht")
                connection.setblocking(False)
                connections.append(connection)
            held = set(connections)
            most = 0
            deadline = time.monotonic() + 30
            while held and time.monotonic() < deadline:
                most = max(most, server_processes(self.server))
                readable, _, _ = select.select(list(held), [], [], 0.05)
                for connection in readable:
                    try:
                        ended = not connection.recv(65536)
                    except ConnectionResetError:
                        ended = True
                    if ended:
                        held.discard(connection)
            self.assertEqual(len(held), 0, "connections the server side still holds")
            self.assertGreater(most, 0, "no server was started")
            self.assertLessEqual(most, vornweb.PER_SOURCE)
            deadline = time.monotonic() + 20
            while server_processes(self.server) > 0 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(server_processes(self.server), 0)
        finally:
            for connection in connections:
                connection.close()
        self.assertEqual(self.server.get("/").status, 200)  # the login page: the server serves again


if __name__ == "__main__":
    unittest.main()
