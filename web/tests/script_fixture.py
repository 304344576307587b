"""vorn_httpd over vornsim's simulated cards with the stand-in scripts of the installation
(fixtures/install: Start, Stop, Config.dlg, restart, update, support) in its installation folder."""
import os
import shutil

import management_fixture

INSTALL_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "install")


class ScriptServer(management_fixture.ManagementServer):
    def __enter__(self):
        server = super().__enter__()
        for name in os.listdir(INSTALL_SCRIPTS):
            shutil.copy(os.path.join(INSTALL_SCRIPTS, name), self.install)
        return server

    def installed(self, name):
        return os.path.join(self.install, name)

    def read_installed(self, name, mode="r"):
        with open(self.installed(name), mode) as stored:
            return stored.read()

    def mark_failing(self, script, text):
        """Makes a stand-in script fail with text, until unmark_failing."""
        with open(self.installed(script + ".fail"), "w") as marker:
            marker.write(text)

    def unmark_failing(self, script):
        if os.path.exists(self.installed(script + ".fail")):
            os.unlink(self.installed(script + ".fail"))
