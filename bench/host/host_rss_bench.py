#!/usr/bin/env python3
"""The host's resident memory while vorn_httpd shows the adapter list again and again, as the demo
runs it: vorn_kova, virtual adapter 101 over both cards, Vorntty over it. Every view makes each
driver answer a few hundred requests, and each answer is a line of the driver log. Prints the
host's RSS at start, after the warm-up and at the end, and the lines its terminal got."""
import os
import signal
import sys
import tempfile
import time

BUILD_DIR = os.environ.get("VORN_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_DIR = os.environ.get("VORN_SOURCE_DIR", os.getcwd())
os.environ["VORN_BUILD_DIR"] = BUILD_DIR
sys.path.insert(0, os.path.join(SOURCE_DIR, "web", "tests"))
import management_fixture  # noqa: E402
import vornidi  # noqa: E402

VIEWS = 10000
WARM_UP = 1000
REPORT_EVERY = 2000
GOAL_KB = 2048
VORNTTY = os.path.join(BUILD_DIR, "modules", "Vorntty.so")


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def wait_for(path, seconds=30):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise SystemExit("%s did not appear" % path)
        time.sleep(0.05)


def measure(log_file):
    host_args = ["--insmod-on-usr1", VORNTTY, "--log-file", log_file]
    with management_fixture.VornHost(cfglib=False, extra_args=host_args) as host, \
            management_fixture.ManagementServer(host) as server:
        vornidi.create_virtual(host.dev, [1, 2])
        host.process.send_signal(signal.SIGUSR1)
        wait_for(os.path.join(host.dev, "Vorntty01"))
        token = server.login()
        pid = host.process.pid
        start = rss_kb(pid)
        print("%d views of /adapters.cgi; host RSS in kB" % VIEWS)
        print("%8s %10s %14s %12s" % ("views", "RSS kB", "terminal lines", "log file kB"))
        print("%8d %10d %14d %12d" % (0, start, len(host.errors), os.path.getsize(log_file) // 1024))
        began = time.monotonic()
        warm = None
        for view in range(1, VIEWS + 1):
            reply = server.get("/adapters.cgi", token)
            if reply.status != 200 or b'drivers[cur_drv].name="KOVAMGMT";' not in reply.body:
                raise SystemExit("view %d: %s" % (view, reply.status_line))
            if view == WARM_UP:
                warm = rss_kb(pid)
            if view % REPORT_EVERY == 0 or view == WARM_UP:
                print("%8d %10d %14d %12d" % (view, rss_kb(pid), len(host.errors),
                                              os.path.getsize(log_file) // 1024), flush=True)
        end = rss_kb(pid)
        seconds = time.monotonic() - began
        growth = end - warm
        print("after the warm-up (%d views): %+d kB over %d views, %.2f kB a view; goal within %d kB: %s"
              % (WARM_UP, growth, VIEWS - WARM_UP, growth / (VIEWS - WARM_UP), GOAL_KB,
                 "met" if growth <= GOAL_KB else "NOT MET"))
        print("%.1f ms a view" % (seconds / VIEWS * 1000))


def main():
    with tempfile.TemporaryDirectory(prefix="vorn-rss-") as log_folder:
        measure(os.path.join(log_folder, "vornsim.log"))


if __name__ == "__main__":
    main()
