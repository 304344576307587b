"""The simulated cards and kernel modules (vornsim) with vorn_httpd reaching them through the host's
device folder, for the end-to-end tests of the management and settings pages.

    with VornHost() as host, ManagementServer(host) as server:
        token = server.login()
        server.get("/management1004.cgi", token)
"""
import os
import shutil
import subprocess
import tempfile
import threading
import time

import vornidi
import vornweb

VORNSIM = os.path.join(vornweb.BUILD_DIR, "bin", "vornsim")
KOVA = os.path.join(vornweb.BUILD_DIR, "modules", "vorn_kova.so")
DEMO_CARDS = os.path.join(vornweb.SOURCE_DIR, "platform", "host", "demo.cards")
READY_TIMEOUT = 30
# A configuration file as the installation ships it: settings around the web server's block.
CONFIG_FILE = ('# vorns configuration\nVORNS_DEBUG="0"\n# SHELL_CFG_START\nKOVA101_STRATEGY="0"\n'
               '# SHELL_CFG_END\nexport VORNS_DEBUG\n')


class VornHost:
    """vornsim with the demo cards and vorn_kova, serving its devices under folder/dev; its /proc
    entry names the core driver's configuration library unless cfglib is False; more of the host's
    options in extra_args."""

    def __init__(self, cfglib=True, extra_args=()):
        self.cfglib = cfglib
        self.extra_args = list(extra_args)

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="vorn-host-")
        self.dev = os.path.join(self.folder, "dev")
        self.proc = os.path.join(self.folder, "proc")
        self.errors = []
        self.process = subprocess.Popen(
            [VORNSIM, "--dev", self.dev, "--proc", self.proc] + ([] if self.cfglib else ["--no-cfglib"]) +
            ["--cards", DEMO_CARDS, "--insmod", KOVA] + self.extra_args,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The kernel log goes to standard error: drained so that the host never blocks on it.
        threading.Thread(target=lambda: self.errors.extend(self.process.stderr), daemon=True).start()
        deadline = time.monotonic() + READY_TIMEOUT
        for line in self.process.stdout:
            if line == "ready\n":
                break
            if time.monotonic() > deadline:
                break
        else:
            self.__exit__(None, None, None)
            raise RuntimeError("vornsim did not get ready: " + "".join(self.errors)[-2000:])
        threading.Thread(target=lambda: self.process.stdout.read(), daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        code = self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)
        if code != 0 and exc[0] is None:
            raise AssertionError("vornsim ended with %d: %s" % (code, "".join(self.errors)[-2000:]))

    def channel(self, adapter):
        return vornidi.IdiChannel(self.dev, adapter)


class ManagementServer(vornweb.VornWebServer):
    """vorn_httpd with the shipped document root, reaching the host's devices; its configuration
    file is install/vorns_cfg.rc in the server's folder. The core driver's configuration library
    counts as absent unless the host's /proc entry is copied in (with_cfg_lib)."""

    def __init__(self, host, lock_seconds=10, answer_seconds=10):
        super().__init__()
        self.host = host
        self.lock_seconds = lock_seconds
        self.answer_seconds = answer_seconds

    def __enter__(self):
        server = super().__enter__()
        self.install = os.path.join(self.folder, "install")
        os.makedirs(self.install)
        self.write_config(CONFIG_FILE)
        return server

    def _config(self, port):
        settings = "VORN_DEV_DIR=%s VORN_INSTALL_DIR=%s/install VORN_IDI_LOCK_SECONDS=%d VORN_IDI_ANSWER_SECONDS=%d " % (
            self.host.dev, self.folder, self.lock_seconds, self.answer_seconds)
        return super()._config(port).replace("env = ", "env = " + settings, 1)

    def config_path(self):
        return os.path.join(self.install, "vorns_cfg.rc")

    def write_config(self, content):
        with open(self.config_path(), "w") as out:
            out.write(content)

    def read_config(self):
        with open(self.config_path()) as stored:
            return stored.read()

    def with_cfg_lib(self, present):
        entry = os.path.join(self.proc_dir, "net", "quarn", "vorndidd")
        if present:
            os.makedirs(os.path.dirname(entry), exist_ok=True)
            shutil.copy(os.path.join(self.host.proc, "net", "quarn", "vorndidd"), entry)
        elif os.path.exists(entry):
            os.unlink(entry)
