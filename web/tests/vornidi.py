"""A management client of the host's IDI channel (DIR/VornsIDI), for test set-up and checks, and for
the demo, which creates its virtual adapter with it:

    python3 vornidi.py --dev DIR create-virtual MEMBER...   # prints the new adapter's number
    python3 vornidi.py --dev DIR read ADAPTER PATH          # prints "path<TAB>value" per element

Adapters above 100 are locked (DIR/VornsIDI.lock) while a channel is open, as vorn_httpd does.
"""
import argparse
import fcntl
import os
import select
import socket
import struct
import sys

MARKER = 0x10000002
ASSIGN, MAN_READ, MAN_WRITE, MAN_EXECUTE = 1, 2, 3, 4
ASSIGN_OK, OK = 0xEF, 0xFF
MIF_ASCIIZ, MIF_UINT, MIF_BOOLEAN = 0x03, 0x82, 0x85


class IdiError(RuntimeError):
    pass


class Element:
    def __init__(self, type_, attribute, size, path, value):
        self.type, self.attribute, self.size, self.path, self.value = type_, attribute, size, path, value

    def number(self):
        return int.from_bytes(self.value[:4], "little")

    def text(self):
        return self.value.split(b"\0", 1)[0].decode("iso-8859-1")


def elements_of(data):
    found, at = [], 0
    while at + 8 <= len(data) and data[at] == 0x7F:
        length, type_, attribute, size, path_length = data[at + 1], data[at + 3], data[at + 4], data[at + 6], data[at + 7]
        path = data[at + 8:at + 8 + path_length].decode("iso-8859-1")
        found.append(Element(type_, attribute, size, path, data[at + 8 + path_length:at + 2 + length]))
        at += 2 + length
    return found


def u32(number):
    return struct.pack("<I", number)


def text_value(text):
    return text.encode("iso-8859-1") + b"\0"


class IdiChannel:
    def __init__(self, dev, adapter, timeout=10):
        self.timeout = timeout
        self.lock = None
        if adapter > 100:
            self.lock = open(os.path.join(dev, "VornsIDI.lock"), "a")
            fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            self.sock.connect(os.path.join(dev, "VornsIDI"))
            self.sock.send(struct.pack("<i", adapter))
            if struct.unpack("<i", self._receive())[0] != 0:
                raise IdiError("no adapter %d" % adapter)
            if self._request(ASSIGN, b"") != ASSIGN_OK:
                raise IdiError("adapter %d refused the management entity" % adapter)
        except Exception:
            self.close()
            raise

    def close(self):
        self.sock.close()
        if self.lock is not None:
            self.lock.close()
            self.lock = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _receive(self):
        if not select.select([self.sock], [], [], self.timeout)[0]:
            raise IdiError("no answer")
        return self.sock.recv(65536)

    def _request(self, code, data):
        self.sock.send(struct.pack("<IIII", MARKER, code, 0, len(data)) + data)
        answer = self._receive()
        kind, rc = struct.unpack("<II", answer[:8])
        if kind != 3:
            raise IdiError("answer of kind %d where a return code was due" % kind)
        return rc

    @staticmethod
    def _element(path, type_=0, value=b""):
        name = path.encode("iso-8859-1")
        return bytes([0x7F, 6 + len(name) + len(value), 0x80, type_, 0, 0, len(value), len(name)]) + name + value + b"\0"

    def read(self, path):
        """The elements of a variable or directory ("" the root)."""
        rc = self._request(MAN_READ, self._element(path))
        if rc != OK:
            raise IdiError("read of %r: return code %d" % (path, rc))
        answer = self._receive()
        return elements_of(answer[152:])

    def value(self, path):
        found = self.read(path)
        if len(found) != 1:
            raise IdiError("%r names %d elements" % (path, len(found)))
        return found[0]

    def write(self, path, type_, value):
        rc = self._request(MAN_WRITE, self._element(path, type_, value))
        if rc != OK:
            raise IdiError("write of %r: return code %d" % (path, rc))

    def execute(self, path):
        rc = self._request(MAN_EXECUTE, self._element(path))
        if rc != OK:
            raise IdiError("execute of %r: return code %d" % (path, rc))


def create_virtual(dev, members, timeout=10):
    """Creates a virtual adapter through KOVAMGMT (1004) with the given member cards; its number."""
    with IdiChannel(dev, 1004, timeout) as management:
        management.write("Create", MIF_UINT, u32(0))
        number = management.value("Create").number()
    if number == 0:
        raise IdiError("KOVAMGMT created no virtual adapter")
    with IdiChannel(dev, number, timeout) as adapter:
        for member in members:
            adapter.write("Cfg\\Adapters\\Adapter", MIF_UINT, u32(member))
            adapter.execute("Cfg\\Adapters\\Add")
    return number


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dev", required=True, help="the host's device folder")
    commands = parser.add_subparsers(dest="command", required=True)
    create = commands.add_parser("create-virtual")
    create.add_argument("members", type=int, nargs="+")
    read = commands.add_parser("read")
    read.add_argument("adapter", type=int)
    read.add_argument("path", nargs="?", default="")
    options = parser.parse_args(argv)
    if options.command == "create-virtual":
        print(create_virtual(options.dev, options.members))
    else:
        with IdiChannel(options.dev, options.adapter) as channel:
            for element in channel.read(options.path):
                print("%s\t%s" % (element.path, element.value.hex()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
