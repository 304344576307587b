"""vorn_httpd with the shipped document root, its call log pages reading a call log of the test.

The generated call log: record k is a call on 1 March 2025 (a Saturday) or later, in time order,
numbered k as its remote number; the rotated copies hold the older calls.
"""
import os

import vornweb

SHIPPED_CALL_LOG = "/var/log/vorncalls.log"
WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def ctime(day, hour, minute, second=0):
    """A start time in March 2025, as the call logger writes it."""
    weekday = (day + 4) % 7  # 1 March 2025 is a Saturday
    return "%s Mar %2d %02d:%02d:%02d 2025" % (WEEKDAYS[weekday], day, hour, minute, second)


def record(direction, start, duration, remote, local="4711", service="Voice Transparent", adapter=1, channel=1):
    return "%s,%s,%s,%s,%s,%s,x,%d,%d,\n" % (direction, start, duration, remote, local, service, adapter, channel)


def generated(count, first=0):
    """count records numbered from first: hour k % 24 of day 1 + k // 24, 5 minutes long."""
    lines = []
    for k in range(first, first + count):
        lines.append(record("IN" if k % 3 == 0 else "OUT", ctime(1 + k // 24 % 28, k % 24, k % 60), "00:05:00",
                            str(k)))
    return "".join(lines)


class CallLogServer(vornweb.VornWebServer):
    """The call log pages read "vorncalls.log" of the server's document root; files maps the names
    "vorncalls.log", "vorncalls.log.1", ... to their content."""

    def __init__(self, files=None):
        with open(os.path.join(vornweb.HTDOCS, "storage.ini")) as shipped:
            storage = shipped.read()
        assert SHIPPED_CALL_LOG in storage
        extra = {"storage.ini": storage.replace(SHIPPED_CALL_LOG, "vorncalls.log")}
        extra.update(files or {})
        super().__init__(extra_files=extra)

    def write_logs(self, files):
        """Replaces every call log file by the given ones."""
        for name in os.listdir(self.docroot):
            if name.startswith("vorncalls.log"):
                os.unlink(self.path(name))
        for name, content in files.items():
            with open(self.path(name), "wb" if isinstance(content, bytes) else "w") as out:
                out.write(content)
