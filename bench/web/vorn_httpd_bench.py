#!/usr/bin/env python3
"""vorn_httpd against a trivial CGI under the same private xinetd: wall time and processor time per
request, sequential requests on the loopback. The processor time is what xinetd's reaped children
used (its cutime and cstime), so it holds the whole server process, start-up included."""
import os
import sys
import time

BUILD_DIR = os.environ.get("VORN_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_DIR = os.environ.get("VORN_SOURCE_DIR", os.getcwd())
os.environ["VORN_BUILD_DIR"] = BUILD_DIR
sys.path.insert(0, os.path.join(SOURCE_DIR, "web", "tests"))
import vornweb  # noqa: E402

REQUESTS = 300
TICK = os.sysconf("SC_CLK_TCK")
CONFIG = ('# SHELL_CFG_START\nKOVA101_NAME="First Line"\nKOVA101_STRATEGY="1"\nKOVA101_AUTO_DUMP="45"\n'
          'KOVA101_TRACE="0"\n# SHELL_CFG_END\n')


def children_cpu(server):
    """Seconds of processor time of xinetd's finished children."""
    with open("/proc/%d/stat" % server.process.pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / TICK  # cutime, cstime


def measure(server, path, token):
    server.get(path, token)  # warm the caches
    cpu = children_cpu(server)
    start = time.monotonic()
    for _ in range(REQUESTS):
        reply = server.get(path, token)
        if reply.status != 200 or b"<form id=\"login\"" in reply.body or b"error_words" in reply.body:
            raise SystemExit("%s: %s" % (path, reply.status_line))
    wall = (time.monotonic() - start) / REQUESTS
    time.sleep(0.2)  # the last children reaped
    return wall * 1000, (children_cpu(server) - cpu) / REQUESTS * 1000


def main():
    install = os.path.join(BUILD_DIR, "bench", "support", "install")
    os.makedirs(install, exist_ok=True)
    with open(os.path.join(install, "vorns_cfg.rc"), "w") as out:
        out.write(CONFIG)
    trivial = os.path.join(BUILD_DIR, "bench", "support", "vorn_trivial_cgi")
    # The analysis page reads the sample trace of the tests.
    with open(os.path.join(vornweb.HTDOCS, "storage.ini")) as shipped:
        storage = shipped.read().replace("/var/log/vorntrace.txt",
                                         os.path.join(SOURCE_DIR, "web", "tests", "fixtures", "vorntrace_sample.txt"))
    pages = {"storage.ini": storage}
    env = {"VORN_INSTALL_DIR": install, "VORN_WAV_FILE": os.path.join(install, "vorntrace.wav")}
    with vornweb.VornWebServer(binary=trivial, password=None) as yardstick, \
            vornweb.VornWebServer(env=env, extra_files=pages) as server:
        token = server.login()
        base_wall, base_cpu = measure(yardstick, "/", None)
        print("%d sequential requests each; per request, and as a multiple of the trivial CGI" % REQUESTS)
        print("%-34s %9s %9s %7s %7s" % ("request", "wall ms", "CPU ms", "wall x", "CPU x"))
        print("%-34s %9.2f %9.2f %7s %7s" % ("trivial CGI", base_wall, base_cpu, "1", "1"))
        for label, path in (("static file /images/vorns.css", "/images/vorns.css"),
                            ("value page /settings101.cgi", "/settings101.cgi"),
                            ("picture page /analysis.cgi", "/analysis.cgi")):
            wall, cpu = measure(server, path, token)
            print("%-34s %9.2f %9.2f %7.2f %7.2f" % (label, wall, cpu, wall / base_wall,
                                                    cpu / base_cpu if base_cpu else float("nan")))


if __name__ == "__main__":
    main()
