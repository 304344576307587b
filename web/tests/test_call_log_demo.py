"""Calls on the simulated line, as the demo makes them, reach the call log page and the call
statistics: vornsim logs every finished call of its cards, and vorn_httpd reads that log."""
import os
import re
import select
import socket
import struct
import time
import unittest

import call_log_server
import management_fixture
from root_required import root_required

MARKER = 0x10000002
ASSIGN, REMOVE, INDICATE, CALL_RES = 1, 0xFF, 10, 11
CALL_REQ, CALL_CON, CALL_IND, HANGUP = 1, 1, 2, 3
N_CONNECT, N_CONNECT_ACK = 2, 3
ASSIGN_OK, OK = 0xEF, 0xFF
SIGNALLING, NETWORK = 0x00, 0x20


class Listener:
    """A program's entity on a card: a signalling entity that waits for a call and takes it, or,
    with listen False, one that only assigns (with the ASSIGN's elements `assign`); `id` is the
    entity's id on the card."""

    def __init__(self, dev, adapter, entity_type=SIGNALLING, assign=b"\0", listen=True):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.sock.connect(os.path.join(dev, "VornsIDI"))
        self.sock.send(struct.pack("<ii", adapter, entity_type))
        if struct.unpack("<i", self.receive())[0] != 0:
            raise AssertionError("no adapter %d" % adapter)
        self.id = struct.unpack("<I", self.request(ASSIGN, ASSIGN_OK, assign)[12:16])[0]
        if listen:
            self.request(INDICATE, OK)

    def receive(self):
        if not select.select([self.sock], [], [], 10)[0]:
            raise AssertionError("no answer from the host")
        return self.sock.recv(65536)

    def request(self, code, expected, data=b"\0"):
        """Sends the request with its elements; its return code message."""
        self.sock.send(struct.pack("<IIII", MARKER, code, 0, len(data)) + data)
        return self.expect(3, expected)

    def expect(self, kind, code):
        """Reads messages up to the one of this kind (3 return code, 2 indication) and code."""
        for _ in range(20):
            message = self.receive()
            if struct.unpack("<II", message[:8]) == (kind, code):
                return message
        raise AssertionError("no message %d/%d" % (kind, code))

    def close(self):
        self.sock.close()


def far_end(dev, command):
    with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as control:
        control.settimeout(10)
        control.connect(os.path.join(dev, "line.ctl"))
        control.send(command.encode())
        return control.recv(4096).decode()


@root_required
class DemoCalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = call_log_server.CallLogServer().__enter__()
        cls.log = cls.server.path("vorncalls.log")
        try:
            cls.host = management_fixture.VornHost(extra_args=["--call-log", cls.log]).__enter__()
        except Exception:
            cls.server.__exit__(None, None, None)
            raise
        cls.token = cls.server.login()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)

    def get(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, path)
        self.assertNotIn('<p id="error_line0">', reply.text, path)
        return reply.text

    def wait_for_records(self, count):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(self.log):
                with open(self.log) as log:
                    records = [line for line in log if not line.startswith("#")]
                if len(records) >= count:
                    return records
            time.sleep(0.05)
        self.fail("the host logged fewer than %d calls" % count)

    def test_calls_on_the_line_show_in_the_call_log_and_statistics(self):
        # The far end calls a program on the primary-rate card, which takes the call; after a
        # second the far end hangs up. Its second call it clears while it is still offered.
        listener = Listener(self.host.dev, 2)
        try:
            placed = far_end(self.host.dev, "call 7770 5552005 data")
            self.assertRegex(placed, r"^ok \d+$")
            listener.expect(2, INDICATE)
            listener.request(CALL_RES, OK)
            listener.expect(2, CALL_IND)
            time.sleep(1.5)
            self.assertEqual(far_end(self.host.dev, "clear " + placed[3:]), "ok")
            listener.expect(2, HANGUP)
            listener.request(INDICATE, OK)
            placed = far_end(self.host.dev, "call 7771 5552006 speech")
            self.assertRegex(placed, r"^ok \d+$")
            listener.expect(2, INDICATE)
            self.assertEqual(far_end(self.host.dev, "clear " + placed[3:]), "ok")
            listener.expect(2, HANGUP)
        finally:
            listener.close()
        self.wait_for_records(2)

        page = self.get("/callog.cgi")
        entries = re.findall(r'info\[i\]\.dir = "([^"]*)";\ninfo\[i\]\.time = "([^"]*)";\n'
                             r'info\[i\]\.duration = "([^"]*)";\ninfo\[i\]\.remote = "([^"]*)";\n'
                             r'info\[i\]\.local = "([^"]*)";', page)
        calls = {remote: (direction, duration, local) for direction, _, duration, remote, local in entries}
        self.assertEqual(sorted(calls), ["7770", "7771"])
        direction, duration, local = calls["7770"]
        self.assertEqual((direction, local), ("IN", "5552005"))
        self.assertRegex(duration, r"^00:00:0[1-9]$")
        self.assertEqual(calls["7771"], ("IN", "00:00:00", "5552006"))
        self.assertIn('<span id="skipped_count">0</span>', page)

        statistics = self.get("/statistics.cgi")
        self.assertIn('if ("1" != "1")', statistics)
        self.assertIn('<span id="skipped_count">0</span>', statistics)
        # Only the connected call has a duration, so only its adapter has a load picture.
        adapters = re.findall(r'info\[i\]\.image = "([^"]*)";\ni\+\+;', statistics)
        self.assertEqual(len(adapters), 1)
        self.assertRegex(adapters[0], r"^images/statistics-[0-9a-f]{16}-total_adapter2_24\.jpg$")
        picture = self.server.get("/" + adapters[0], self.token)
        self.assertEqual(picture.body[:2], b"\xff\xd8")


if __name__ == "__main__":
    unittest.main()
