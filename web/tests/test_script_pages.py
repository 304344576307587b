"""The script, file and help pages over HTTP: vorn_httpd under xinetd, with vornsim's simulated cards
and the installation's stand-in scripts, which act on those cards."""
import io
import os
import tarfile
import unittest
import urllib.parse

import host_suite
import script_fixture

RED = '<FONT COLOR=#FF0000><B>%s</B></FONT>'
GREEN = '<FONT COLOR=#00FF00>%s</FONT>'


class ScriptPages(host_suite.HostSuite):
    @classmethod
    def new_server(cls, host):
        return script_fixture.ScriptServer(host)

    def setUp(self):
        self.token = self.server.login()
        for script in ("Start", "Stop", "Config.dlg", "restart", "update"):
            self.server.unmark_failing(script)
        for name in ("startup.txt", "configurator.log", "update.log", "cards.conf", "support.tar", "by-command"):
            if os.path.exists(self.server.installed(name)):
                os.unlink(self.server.installed(name))

    def page(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200)
        return reply.text

    def submit(self, page, action, **fields):
        reply = self.server.submit(action, urllib.parse.urlencode(fields), self.token, page)
        self.assertEqual(reply.status, 200, reply.text[:300])
        return reply.text

    def running(self, text):
        start = text.index('data-running="') + len('data-running="')
        return text[start:text.index('"', start)]

    def test_the_card_software_is_stopped_and_started(self):
        self.assertEqual(self.running(self.page("/startup.cgi")), "1")
        done = self.submit("/startup.cgi", "/startup", operation="Stop")
        self.assertIn('id="done"', done)
        self.assertEqual(self.running(done), "0")
        self.assertIn("Stopping adapter 1 ..." + GREEN % " OK", done)
        self.assertIn("Stopping adapter 2 ..." + GREEN % " OK", done)
        self.assertIn('<FONT SIZE="+2">', done)
        self.assertEqual(self.running(self.page("/startup.cgi")), "0")
        done = self.submit("/startup.cgi", "/startup", operation="Start")
        self.assertEqual(self.running(done), "1")
        self.assertIn("Card software started " + GREEN % "Successfully", done)
        log = self.server.read_installed("configurator.log")
        self.assertIn("Config.dlg 3\nConfig.dlg 4\n", log)
        report = self.server.get("/startup.txt.cgi", self.token)
        self.assertEqual(report.header("content-type"), "text/plain; charset=iso-8859-1")
        self.assertEqual(report.body, self.server.read_installed("startup.txt", "rb"))

    def test_a_failing_stop_shows_its_error_code_and_the_module_list(self):
        self.server.mark_failing("Stop", "card 2 is busy")
        failed = self.submit("/startup.cgi", "/startup", operation="Stop")
        self.assertIn('<span id="error_code">5</span>', failed)
        self.assertIn("Failed command: '%s'" % self.server.installed("Stop"), failed)
        self.assertIn("Stopping the card software ... " + RED % "FAILED" + ": card 2 is busy", failed)
        self.assertIn("\nLSMOD:\n--------------\n", self.server.read_installed("startup.txt"))
        self.assertEqual(self.running(self.page("/startup.cgi")), "1", "the cards still run")

    def test_a_failing_start_shows_its_error_code(self):
        self.server.mark_failing("Start", "no licence")
        failed = self.submit("/startup.cgi", "/startup", operation="Start")
        self.assertIn('<span id="error_code">6</span>', failed)
        self.assertIn("Failed command: '%s'" % self.server.installed("Start"), failed)
        self.assertIn(RED % "ERROR" + ": no licence", failed)

    def test_an_adapter_is_restarted(self):
        self.assertIn("Restart of adapter", self.page("/restart2.cgi"))
        self.assertFalse(os.path.exists(self.server.installed("startup.txt")), "a view restarts nothing")
        done = self.submit("/restart2.cgi", "/restart2", restart="1")
        self.assertIn('data-result="0"', done)
        self.assertIn("Restarting adapter 2 ..." + GREEN % " OK", done)
        text = self.submit("/restart7.cgi", "/restart7", restart="1")
        self.assertIn("no card at adapter 7", text)
        self.server.mark_failing("restart", "")
        text = self.submit("/restart1.cgi", "/restart1", restart="1")
        self.assertIn("the restart of adapter 1 failed", text)

    def test_the_configurator_runs_after_the_submit(self):
        self.assertIn('data-present=0', self.page("/configure.cgi"))
        self.assertFalse(os.path.exists(self.server.installed("configurator.log")), "a view runs nothing")
        done = self.submit("/configure.cgi", "/configure", generate="1")
        self.assertIn('data-configured=1', done)
        self.assertEqual(self.server.read_installed("configurator.log"), "Config.dlg 1\n")
        self.assertEqual(self.server.read_installed("cards.conf"), 'KOVA101_STRATEGY="0"\n')
        self.server.mark_failing("Config.dlg", "")
        failed = self.submit("/configure.cgi", "/configure", generate="1")
        self.assertIn('<span id="error_code">4</span>', failed)
        self.assertIn(self.server.config_path(), failed)
        self.assertIn("Command: '%s 1'" % self.server.installed("Config.dlg"), failed)

    def test_the_system_update_runs_after_the_submit(self):
        self.assertIn("System update", self.page("/update.cgi"))
        self.assertFalse(os.path.exists(self.server.installed("update.log")), "a view updates nothing")
        done = self.submit("/update.cgi", "/update", update="1")
        self.assertIn('data-result="@update@"', done)
        self.assertIn("System update " + GREEN % "succeeded", done)
        self.assertEqual(self.server.read_installed("update.log"), "update system\n")
        self.server.mark_failing("update", "no space left")
        failed = self.submit("/update.cgi", "/update", update="1")
        self.assertIn("data-result=0", failed)
        self.assertIn(RED % "ERROR" + ": no space left", failed)

    def test_support_words_reach_the_script_as_its_arguments_only(self):
        hostile = ["report", "it's", "a;touch by-command", "`touch by-command`", "$(touch by-command)",
                   '"quoted"', "line\nbreak", "x|y&z", "*"]
        words = " ".join(word.replace(" ", "\t") for word in hostile)
        done = self.submit("/support.cgi", "/support", words=words)
        self.assertIn('id="done"', done)
        recorded = self.server.read_installed("support.args").split("\0")[:-1]
        self.assertEqual(recorded, [word.replace(" ", "\t") for word in hostile])
        self.assertFalse(os.path.exists(self.server.installed("by-command")))
        self.assertFalse(os.path.exists(os.path.join(self.server.docroot, "by-command")))
        reply = self.server.get("/support.tar.cgi", self.token)
        self.assertEqual(reply.header("content-type"), "application/x-tar")
        self.assertEqual(reply.body, self.server.read_installed("support.tar", "rb"))
        with tarfile.open(fileobj=io.BytesIO(reply.body)) as archive:
            cards = archive.extractfile("./cards.txt").read().decode()
        self.assertIn("adapter 1: active\nadapter 2: active\n", cards)

    def test_a_missing_download_is_an_error_page(self):
        for path, name in (("/support.tar.cgi", "support.tar"), ("/startup.txt.cgi", "startup.txt")):
            reply = self.server.get(path, self.token)
            self.assertIn('id="error_line0"', reply.text, path)
            self.assertEqual(reply.header("content-type").split(";")[0], "text/html", path)
            # It names the file where the server looks for it: in the installation folder it was given.
            self.assertIn('<p id="error_words">A file could not be opened: %s (No such file or directory).</p>'
                          % self.server.installed(name), reply.text, path)
            self.assertNotIn("/usr/lib/quarn", reply.text, path)

    def test_a_failed_trace_start_names_the_installed_control_script(self):
        script = self.server.installed("vorntrace_ctl")
        with open(script, "w") as out:  # no trace runs, and none can be started
            out.write('#!/bin/sh\n[ "$1" = notrunning ] && exit 0\nexit 1\n')
        os.chmod(script, 0o755)
        try:
            text = self.server.submit("/trace", "trace=", self.token).text
        finally:
            os.unlink(script)
        self.assertIn('var code = "2";', text)
        self.assertIn('var script = "%s";' % script, text)
        self.assertNotIn("/usr/lib/quarn", text)

    def test_the_command_runs_the_administrators_text(self):
        made = self.server.installed("by-command")
        done = self.submit("/command.cgi", "/command", command="touch '%s'" % made)
        self.assertIn('id="done"', done)
        self.assertTrue(os.path.exists(made))

    def test_command_output_never_comes_ahead_of_the_reply(self):
        for command in ("echo STRAY; true", "echo STRAY >&2; true", "true; echo STRAY", "echo STRAY #",
                        "echo STRAY; exit 0"):
            reply = self.server.submit("/command", urllib.parse.urlencode({"command": command}), self.token)
            self.assertTrue(reply.raw.startswith(b"HTTP/1.0 200 Ok\r\n"), (command, reply.raw[:80]))
            self.assertNotIn(b"STRAY", reply.raw, command)
            self.assertIn('id="done"', reply.text, command)
        # The client keeps its side open, as a browser does until the reply has come: a command that
        # reads its input finds /dev/null, not the connection.
        kept = self.server.installed("by-command")
        reply = self.server.submit("/command", urllib.parse.urlencode({"command": "tee '%s'" % kept}), self.token,
                                   half_close=False)
        self.assertTrue(reply.raw.startswith(b"HTTP/1.0 200 Ok\r\n"), reply.raw[:80])
        with open(kept, "rb") as written:
            self.assertEqual(written.read(), b"")

    def test_links_and_forms_without_a_login_change_nothing(self):
        made = self.server.installed("by-command")
        links = ["/startup?operation=Stop", "/restart1?restart=1", "/update?update=1", "/configure?generate=1",
                 "/support?words=x", "/command?command=touch+" + urllib.parse.quote(made)]
        for link in links:
            self.assertIn("a change must be sent by the page's form", self.page(link), link)
        token = self.server.form_token(self.token, "/command.cgi")
        body = "command=touch+%s&form_token=%s" % (urllib.parse.quote(made), token)
        reply = self.server.request("POST /command HTTP/1.0\r\nHost: x\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                                    % (len(body), body))
        self.assertIn('id="login"', reply.text)
        self.assertFalse(os.path.exists(made))
        for name in ("startup.txt", "update.log", "configurator.log", "support.tar"):
            self.assertFalse(os.path.exists(self.server.installed(name)), name)
        self.assertEqual(self.running(self.page("/startup.cgi")), "1")

    def test_the_start_up_report_is_escaped(self):
        with open(self.server.installed("startup.txt"), "w") as report:
            report.write("<script>alert(1)</script> @startup_info@ & FAILED\n")
        text = self.page("/startup.cgi")
        self.assertIn("&lt;script>alert(1)&lt;/script> &#64;startup_info&#64; &amp; " + RED % "FAILED", text)
        self.assertNotIn("<script>alert", text)

    def test_help_topics(self):
        self.assertIn('<div id="text">Choose a topic.</div>', self.page("/help.cgi"))
        text = self.page("/help?topic=startup")
        self.assertIn("The card software page starts and stops the software of every card:<BR>\n<UL>\n<LI>\n"
                      "Start runs the installation's Start script", text)
        self.assertIn('<div id="text">Choose a topic.</div>', self.page("/help?topic=nothing"))


if __name__ == "__main__":
    unittest.main()
