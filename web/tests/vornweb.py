"""Serves vorn_httpd through a private xinetd on a free loopback port, for end-to-end tests.

    with VornWebServer(binary, docroot) as server:
        status, headers, body = server.request("GET / HTTP/1.0\r\n\r\n")

Each server has its own temporary folder with a copy of the document root, its own xinetd
configuration and log, and a free port; nothing is installed system-wide.
"""
import glob
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.parse

DEMO_PASSWORD = os.environ.get("VORN_DEMO_PASSWORD", "vorns-demo")
SOURCE_DIR = os.environ.get("VORN_SOURCE_DIR", os.path.normpath(os.path.join(os.path.dirname(__file__), "../..")))
BUILD_DIR = os.environ.get("VORN_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
HTDOCS = os.path.join(SOURCE_DIR, "web", "htdocs")
HTTPD = os.path.join(BUILD_DIR, "bin", "vorn_httpd")
HTTPD_WITH_TEST_VALUES = os.path.join(BUILD_DIR, "tests", "vorn_httpd_test")
PASSWD_TOOL = os.path.join(BUILD_DIR, "bin", "vorn_httpd_passwd")
XINETD = shutil.which("xinetd") or "/usr/sbin/xinetd"
START_TIMEOUT = 20
# The limits of docs/vorn_httpd.md and the demo: server processes at once, and per client address.
INSTANCES = 32
PER_SOURCE = 12


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_password(docroot, password, hashed=True):
    """Writes login/login: a crypt(3) hash through vorn_httpd_passwd, or the plain line."""
    login = os.path.join(docroot, "login")
    os.makedirs(login, mode=0o700, exist_ok=True)
    if hashed:
        subprocess.run([PASSWD_TOOL, docroot], input=password + "\n", text=True, check=True)
    else:
        path = os.path.join(login, "login")
        with open(path, "w") as out:
            out.write(password + "\n")
        os.chmod(path, 0o600)


class Response:
    def __init__(self, raw):
        self.raw = raw
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("iso-8859-1").split("\r\n")
        self.status_line = lines[0]
        parts = self.status_line.split(" ", 2)
        self.status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers.setdefault(name.strip().lower(), []).append(value.strip())
        self.text = self.body.decode("iso-8859-1")

    def header(self, name):
        values = self.headers.get(name.lower())
        return values[0] if values else None


class VornWebServer:
    def __init__(self, binary=HTTPD, docroot=HTDOCS, password=DEMO_PASSWORD, hashed=True, extra_files=None,
                 env=None, limited=False):
        """env: more environment of vorn_httpd; limited: xinetd limits instances and connections per
        client as documented (else unlimited, so that tests never wait for xinetd)."""
        self.binary = binary
        self.env = env or {}
        self.limited = limited
        self.source_docroot = docroot
        self.password = password
        self.hashed = hashed
        self.extra_files = extra_files or {}
        self.process = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="vorn-xinetd-")
        self.docroot = os.path.join(self.folder, "htdocs")
        shutil.copytree(self.source_docroot, self.docroot)
        for name, content in self.extra_files.items():
            path = os.path.join(self.docroot, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb" if isinstance(content, bytes) else "w") as out:
                out.write(content)
        self.proc_dir = os.path.join(self.folder, "proc")
        os.makedirs(self.proc_dir)
        if self.password is not None:
            write_password(self.docroot, self.password, self.hashed)
        try:
            self._start()
        except Exception:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.terminate()
            self.process.wait(timeout=10)
            self.process = None
        reports = glob.glob(os.path.join(self.folder, "asan.*"))
        text = "".join(open(path).read() for path in reports)
        shutil.rmtree(self.folder, ignore_errors=True)
        if reports and exc[0] is None:
            raise AssertionError("sanitizer reports from vorn_httpd:\n" + text)

    def _config(self, port):
        user = pwd.getpwuid(os.geteuid()).pw_name
        # The sanitizer's own bookkeeping of __tls_get_addr guesses a dynamic TLS block's bounds from the
        # bytes before it when the block starts 16 bytes into a page (a layout of old C libraries), and
        # its leak check at exit then reads far outside memory and dies: so for the picture module's
        # libraries, whose TLS blocks the C library places anywhere. The leak check still scans them
        # through the thread's own pointers to them.
        env = ("VORN_PROC_DIR=%s ASAN_OPTIONS=intercept_tls_get_addr=0:log_path=%s/asan "
               "UBSAN_OPTIONS=log_path=%s/asan" % (self.proc_dir, self.folder, self.folder))
        env += "".join(" %s=%s" % item for item in self.env.items())
        instances, per_source = (INSTANCES, PER_SOURCE) if self.limited else ("UNLIMITED", "UNLIMITED")
        return f"""defaults
{{
    log_type = FILE {self.folder}/connections.log
    instances = {instances}
    per_source = {per_source}
    cps = 10000 1
}}
service vorn_httpd
{{
    type = UNLISTED
    id = vorn_httpd
    socket_type = stream
    protocol = tcp
    wait = no
    user = {user}
    bind = 127.0.0.1
    port = {port}
    flags = IPv4
    server = {self.binary}
    server_args = {self.docroot}
    env = {env}
}}
"""

    def _start(self):
        for attempt in range(5):
            self.port = free_port()
            config = os.path.join(self.folder, "xinetd.conf")
            with open(config, "w") as out:
                out.write(self._config(self.port))
            self.process = subprocess.Popen(
                [XINETD, "-dontfork", "-filelog", os.path.join(self.folder, "xinetd.log"), "-f", config, "-pidfile", os.path.join(self.folder, "xinetd.pid")],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._wait_listening():
                return
            self.process.terminate()
            self.process.wait(timeout=10)
            self.process = None
        raise RuntimeError("xinetd did not start: " + self.log())

    def _wait_listening(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if "Started working" in self.log():
                return True
            time.sleep(0.02)
        return False

    def log(self):
        try:
            with open(os.path.join(self.folder, "xinetd.log")) as log:
                return log.read()
        except OSError:
            return ""

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def raw(self, data, half_close=True):
        """Sends raw bytes and returns the whole reply."""
        if isinstance(data, str):
            data = data.encode("iso-8859-1")
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as connection:
            connection.sendall(data)
            if half_close:
                connection.shutdown(socket.SHUT_WR)
            chunks = []
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        return b"".join(chunks)

    def request(self, data, half_close=True):
        return Response(self.raw(data, half_close))

    def get(self, path, token=None):
        cookie = "Cookie: vorn_session=%s\r\n" % token if token else ""
        return self.request("GET %s HTTP/1.0\r\nHost: x\r\n%s\r\n" % (path, cookie))

    def post_login(self, password, path="/login"):
        body = "data=" + urllib.parse.quote_plus(password)
        return self.request("POST %s HTTP/1.0\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: %d\r\n\r\n%s" % (path, len(body), body))

    def form_token(self, token, page):
        """The session's form token as the page (a path) carries it."""
        match = re.search(r'(?:name="form_token" value=|formToken = )"([0-9a-f]{64})"', self.get(page, token).text)
        if match is None:
            raise AssertionError("no form token in " + page)
        return match.group(1)

    def submit(self, path, query, token, page=None, form_token=None, half_close=True):
        """Posts the form fields of query (already encoded) with the session's form token, as the
        page's form does; page defaults to the path's own page (path + ".cgi"). half_close False
        keeps the client's side open until the reply has ended."""
        if form_token is None:
            form_token = self.form_token(token, page or path + ".cgi")
        body = (query + "&" if query else "") + "form_token=" + form_token
        origin = "Origin: %s\r\n" % self.base
        return self.request("POST %s HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n%sCookie: vorn_session=%s\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                            % (path, self.port, origin, token, len(body), body), half_close)

    def login(self, password=None):
        """Logs in and returns the session token."""
        reply = self.post_login(self.password if password is None else password)
        cookie = reply.header("set-cookie") or ""
        if not cookie.startswith("vorn_session="):
            raise AssertionError("login refused: " + reply.status_line + " " + reply.text[:200])
        return cookie.split(";")[0].split("=", 1)[1]

    def path(self, name):
        return os.path.join(self.docroot, name)

    def markers(self):
        return sorted(name for name in os.listdir(self.path("login")) if re.fullmatch("[0-9a-f]{64}", name))
