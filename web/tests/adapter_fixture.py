"""Calls on vornsim's simulated line for the adapter page tests: the far end (DIR/line.ctl) calls a
card, and a signalling entity on the card's IDI channel answers, as a program on the card would.

    with management_fixture.VornHost() as host:
        answered_calls(host.dev, card=1, number="5551001", count=4)
"""
import os
import select
import socket
import struct

import management_fixture

VORNTTY = os.path.join(management_fixture.vornweb.BUILD_DIR, "modules", "Vorntty.so")
MARKER = 0x10000002
SIGNALLING = 0x00
CALL_REQ, ASSIGN, HANGUP, INDICATE, CALL_RES = 1, 1, 3, 10, 11
ASSIGN_OK, OK = 0xEF, 0xFF
RETURN_CODE, INDICATION = 3, 2
ANSWER_SECONDS = 10


def line_control(dev, command):
    """One command to the far end; its answer text."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as control:
        control.settimeout(ANSWER_SECONDS)
        control.connect(os.path.join(dev, "line.ctl"))
        control.send(command.encode())
        return control.recv(4096).decode()


class SignallingEntity:
    """A signalling entity of one card, assigned through the host's IDI channel."""

    def __init__(self, dev, card):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.sock.connect(os.path.join(dev, "VornsIDI"))
        self.sock.send(struct.pack("<ii", card, SIGNALLING))
        if struct.unpack("<i", self._receive())[0] != 0:
            raise AssertionError("no card %d" % card)
        self.request(ASSIGN, ASSIGN_OK)

    def close(self):
        self.sock.close()

    def _receive(self):
        ready, _, _ = select.select([self.sock], [], [], ANSWER_SECONDS)
        if not ready:
            raise AssertionError("the card did not answer")
        return self.sock.recv(65536)

    def request(self, code, expected=OK, elements=b""):
        data = elements + b"\0"
        self.sock.send(struct.pack("<IIII", MARKER, code, 0, len(data)) + data)
        self.wait(RETURN_CODE, expected)

    def wait(self, kind, code):
        """Reads messages until one of this kind and code."""
        for _ in range(50):
            message = self._receive()
            if struct.unpack_from("<II", message) == (kind, code):
                return message
        raise AssertionError("no message %d/%d" % (kind, code))


def answered_calls(dev, card, number, count):
    """count calls from the far end to number, each answered on the card and then cleared by the far end."""
    entity = SignallingEntity(dev, card)
    try:
        for _ in range(count):
            entity.request(INDICATE)
            answer = line_control(dev, "call 5559999 %s speech" % number)
            if not answer.startswith("ok "):
                raise AssertionError("the far end did not call: " + answer)
            entity.wait(INDICATION, INDICATE)
            entity.request(CALL_RES)
            line_control(dev, "clear %s" % answer.split()[1])
            entity.wait(INDICATION, HANGUP)
    finally:
        entity.close()
