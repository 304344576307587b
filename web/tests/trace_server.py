"""vorn_httpd with the shipped document root, its trace pages reading a trace file of the test."""
import os

import vornweb

SHIPPED_TRACE = "/var/log/vorntrace.txt"
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "vorntrace_sample.txt")


def sample_trace():
    with open(SAMPLE) as sample:
        return sample.read()


class TraceServer(vornweb.VornWebServer):
    """The trace pages read "vorntrace.txt" of the server's document root (None: no trace file);
    the audio-tap analysis writes its WAV file into the server's folder."""

    def __init__(self, trace=None):
        with open(os.path.join(vornweb.HTDOCS, "storage.ini")) as shipped:
            storage = shipped.read()
        assert SHIPPED_TRACE in storage
        files = {"storage.ini": storage.replace(SHIPPED_TRACE, "vorntrace.txt")}
        if trace is not None:
            files["vorntrace.txt"] = trace
        super().__init__(extra_files=files)

    def _config(self, port):
        return super()._config(port).replace("env = ", "env = VORN_WAV_FILE=%s/vorntrace.wav " % self.folder, 1)

    def write_trace(self, content):
        with open(self.path("vorntrace.txt"), "wb" if isinstance(content, bytes) else "w") as out:
            out.write(content)

