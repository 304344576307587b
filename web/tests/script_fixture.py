"""vorn_httpd over vornsim's simulated cards with the stand-in scripts of the installation
(fixtures/install: Start, Stop, Config.dlg, restart, update, support) in its installation folder,
and form submits as the pages send them: a POST carrying the page's form token."""
import os
import re
import shutil
import urllib.parse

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

    def post(self, path, body, token):
        return self.request("POST %s HTTP/1.0\r\nHost: x\r\nCookie: vorn_session=%s\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                            % (path, token, len(body), body))

    def submit(self, page, action, fields, token):
        """Opens the form page and posts fields to action with the page's form token."""
        form = self.get(page, token)
        found = re.search(r'name="form_token" value="([^"]*)"', form.text)
        if found is None:
            raise AssertionError("no form token in %s: %s" % (page, form.text[:300]))
        body = urllib.parse.urlencode(list(fields.items()) + [("form_token", found.group(1))])
        return self.post(action, body, token)
