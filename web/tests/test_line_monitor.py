"""The line monitor of a card, end to end: calls on vornsim's simulated line shown as they happen,
with the card's alarms and call counters, a call cleared from the page (both ends told), the page
reloading itself at the chosen interval; vorn_httpd under xinetd, in raw HTTP and in Chromium."""
import os
import re
import shutil
import struct
import tempfile
import time
import unittest

import browser
import call_log_server
import host_suite
import management_fixture
import test_call_log_demo as line
import vornidi

INDICATE, CALL_RES, CALL_IND, HANGUP, OK = line.INDICATE, line.CALL_RES, line.CALL_IND, line.HANGUP, line.OK
ENTRY = re.compile(r'state\[(\d+)\] = new Object\(\);\nstate\[\1\]\.line=(\d+);\nstate\[\1\]\.dir=(\d);\n'
                   r'state\[\1\]\.cpn="([^"]*)";\nstate\[\1\]\.cipn="([^"]*)";\nstate\[\1\]\.prot="([^"]*)";\n')


class LineMonitor(host_suite.HostSuite, browser.PageWaits):
    with_browser = True

    def setUp(self):
        self.listeners = []

    def tearDown(self):
        for listener in self.listeners:
            listener.close()

    def call_in(self, calling, called, service="data"):
        """A call from the far end that a program on card 2 takes; the program and the call's id."""
        listener = line.Listener(self.host.dev, 2)
        self.listeners.append(listener)
        placed = line.far_end(self.host.dev, "call %s %s %s" % (calling, called, service))
        self.assertRegex(placed, r"^ok \d+$")
        listener.expect(2, INDICATE)
        listener.request(CALL_RES, OK)
        listener.expect(2, CALL_IND)
        return listener, placed[3:]

    def call_in_answered_with(self, calling, called, layer1):
        """A far-end call that a program on card 2 takes with the B-channel protocol layer1."""
        listener = line.Listener(self.host.dev, 2)
        self.listeners.append(listener)
        placed = line.far_end(self.host.dev, "call %s %s data" % (calling, called))
        self.assertRegex(placed, r"^ok \d+$")
        listener.expect(2, INDICATE)
        answer = bytes([0x10, 1, layer1, 0])  # CAI: the answerer's B-channel protocol
        listener.sock.send(struct.pack("<IIII", line.MARKER, CALL_RES, 0, len(answer)) + answer)
        listener.expect(3, OK)
        listener.expect(2, CALL_IND)
        return listener

    def calls_of(self, page):
        return [match[1:] for match in ENTRY.findall(page)]

    def page(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, path)
        self.assertNotIn('<p id="error_line0">', reply.text, path)
        return reply.text

    def counter(self, page, name):
        return re.search(r'%s: "([^"]*)"' % name, page).group(1)

    def test_a_call_on_the_line_is_shown_and_cleared_from_the_page(self):
        before = self.page("/linemonitor2.cgi")
        incoming = int(self.counter(before, "incoming_total"))
        connected = int(self.counter(before, "incoming_connected"))
        listener, call = self.call_in("7770", "5552005")
        page = self.page("/linemonitor2.cgi")
        calls = self.calls_of(page)
        self.assertEqual(len(calls), 1, page)
        channel, direction, called, calling, protocol = calls[0]
        self.assertEqual((direction, called, calling), ("1", "5552005", "7770"))
        self.assertTrue(protocol, page)
        self.assertEqual(self.counter(page, "incoming_total"), str(incoming + 1))
        self.assertEqual(self.counter(page, "incoming_connected"), str(connected + 1))
        self.assertEqual(self.counter(page, "red_alarm"), "0")
        self.assertIn("PRI", re.search(r'textContent = "Line monitor of adapter " \+ adapter \+ ": " \+ "([^"]*)"',
                                       page).group(1))

        # In the browser: the call's row, then its Clear button ends the call at both ends.
        self.b.open(self.server.base + "/linemonitor2.cgi")
        self.wait_for_page("/linemonitor2", "#calls tr.call")
        row = self.b.script("var r = document.querySelector('#calls tr.call');"
                            "return [r.dataset.line].concat(Array.from(r.cells).slice(1, 4).map(c => c.textContent));")
        self.assertEqual(row, [channel, "in", "5552005", "7770"])
        self.b.click('#calls tr.call input.clear')
        self.wait_for_page("/linemonitor2", "#idle:not([hidden])")
        listener.expect(2, HANGUP)
        status = line.far_end(self.host.dev, "status")
        self.assertNotIn("call %s " % call, status)
        self.assertEqual(self.calls_of(self.page("/linemonitor2.cgi")), [])

    def test_modem_and_fax_calls_show_their_details(self):
        # Answered as modem and fax calls whose data connection is not up yet: both still connecting,
        # which the page reads over a second channel of its own.
        modem = self.call_in_answered_with("7773", "5552008", 0x11)
        fax = self.call_in_answered_with("7774", "5552009", 0x10)
        self.b.open(self.server.base + "/linemonitor2.cgi")
        self.wait_for_page("/linemonitor2", "#calls tr.call")
        protocols = self.b.script("return Array.from(document.querySelectorAll('#calls tr.call')).map("
                                  "r => [r.cells[3].textContent, r.cells[4].innerText]);")
        self.assertEqual(sorted(protocols), [["7773", "Modem\n[Connecting]"], ["7774", "Fax\n[Connecting]"]])
        for listener in (modem, fax):
            line.far_end(self.host.dev, "clear-channel 2 %s" % self.b.script(
                "return document.querySelector('#calls tr.call').dataset.line;"))
            self.b.open(self.server.base + "/linemonitor2.cgi")
            self.wait_for_page("/linemonitor2", "#reload")
        modem.expect(2, HANGUP)
        fax.expect(2, HANGUP)

    def test_clearing_needs_the_pages_own_posted_form(self):
        listener, _ = self.call_in("7771", "5552006")
        reply = self.server.get("/linemonitor2?operation=clear&channel=1", self.token)
        self.assertIn('<p id="error_line0">', reply.text)
        self.assertEqual(len(self.calls_of(self.page("/linemonitor2.cgi"))), 1)
        channel = self.calls_of(self.page("/linemonitor2.cgi"))[0][0]
        reply = self.server.submit("/linemonitor2", "operation=clear&channel=" + channel, self.token)
        self.assertEqual(reply.status, 200)
        listener.expect(2, HANGUP)
        self.assertEqual(self.calls_of(reply.text), [])

    def test_the_page_reloads_itself_at_the_interval_chosen(self):
        self.b.open(self.server.base + "/linemonitor2.cgi")
        self.wait_for_page("/linemonitor2", "#reload")
        self.b.script("document.getElementById('auto_update').checked = true;"
                      "document.getElementById('auto_update_to').value = '10';")
        self.b.click("#apply")
        self.wait_for_page("auto_update_started=1", "#idle:not([hidden])")
        self.assertEqual(self.b.script("return document.getElementById('auto_update_to').value;"), "10")
        self.b.script("document.documentElement.dataset.stale = '1';")
        started = time.monotonic()
        listener, _ = self.call_in("7772", "5552007")
        # No one touches the page: it reloads on its own and shows the new call (within the 10 s
        # interval; the wait is longer for a loaded machine).
        self.wait_until("return document.documentElement.dataset.stale === undefined && "
                        "document.querySelector('#calls tr.call') != null;", timeout=40)
        self.assertGreater(time.monotonic() - started, 5)
        self.assertTrue(self.b.script("return document.getElementById('auto_update').checked;"))
        self.assertIn("7772", self.b.script("return document.querySelector('#calls tr.call').textContent;"))
        line.far_end(self.host.dev, "clear-channel 2 %s" % self.b.script(
            "return document.querySelector('#calls tr.call').dataset.line;"))
        listener.expect(2, HANGUP)

    def test_the_longest_interval_is_one_the_pages_timer_holds(self):
        # A timer longer than 2^31 - 1 ms fires at once: the page would reload in a loop. The
        # delays the page asks for are recorded before its own script runs.
        recorder = self.b.run_before_each_page(
            "window.vornDelays = []; var vornSetTimeout = window.setTimeout;"
            "window.setTimeout = function (f, delay) { window.vornDelays.push(delay); return vornSetTimeout(f, 3600000); };")
        try:
            self.b.open(self.server.base + "/linemonitor2?auto_update_started=1&auto_update_to=99999999999")
            self.wait_for_page("/linemonitor2", "#reload")
            delays = self.b.script("return window.vornDelays;")
            self.assertEqual(self.b.script("return document.getElementById('auto_update_to').value;"), "2147483")
        finally:
            self.b.stop_running_before_pages(recorder)
        self.assertEqual(delays, [2147483000])

    def test_a_virtual_adapter_without_channel_states_gets_the_error_page_at_once(self):
        # A virtual adapter's tree has no "State\B<n>" of its own: the page says so, and does so at
        # once although the adapter's channel takes a lock.
        number = vornidi.create_virtual(self.host.dev, [1, 2])
        started = time.monotonic()
        reply = self.server.get("/linemonitor%d.cgi" % number, self.token)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(reply.status, 200)
        self.assertIn('<p id="error_words">The request was refused: virtual adapter %d has no line state of its own '
                      '(its management tree holds no channel states, State\\B&lt;n&gt;): its calls show on the line '
                      'monitors of its member cards.</p>' % number, reply.text)
        self.assertNotIn("Line-1", reply.text)

class ConnectedModemCall(host_suite.HostSuite):
    """A modem call from card 1 to card 2 with its data connection up: both cards' line monitors
    show it connected with the modem's speeds, and the call log holds each card's record of it with
    the speeds."""

    @classmethod
    def setUpClass(cls):
        cls.log_folder = tempfile.mkdtemp(prefix="vorn-calls-")
        cls.addClassCleanup(shutil.rmtree, cls.log_folder, ignore_errors=True)
        cls.log = os.path.join(cls.log_folder, "vorncalls.log")
        cls.host_args = ("--call-log", cls.log)
        super().setUpClass()

    @classmethod
    def new_server(cls, host):
        server = management_fixture.ManagementServer(host)
        with open(os.path.join(server.source_docroot, "storage.ini")) as shipped:
            server.extra_files["storage.ini"] = shipped.read().replace(call_log_server.SHIPPED_CALL_LOG, cls.log)
        return server

    def page(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200, path)
        return reply.text

    def test_both_cards_show_the_call_with_its_speeds_and_log_them(self):
        modem = bytes([0x10, 0x01, 0x11])  # CAI: the modem's B-channel protocol
        answerer = line.Listener(self.host.dev, 2)
        caller = line.Listener(self.host.dev, 1, listen=False)
        calls = [answerer, caller]
        try:
            called = b"5552001"
            caller.request(line.CALL_REQ, line.OK, bytes([0x70, len(called) + 1, 0x81]) + called + modem + b"\0")
            answerer.expect(2, line.INDICATE)
            answerer.request(line.CALL_RES, line.OK, modem + b"\0")
            answerer.expect(2, line.CALL_IND)
            caller.expect(2, line.CALL_CON)
            data = [line.Listener(self.host.dev, card, line.NETWORK, bytes([0x10, 0x01, sig.id, 0]), listen=False)
                    for card, sig in ((2, answerer), (1, caller))]
            calls += data
            data[1].request(line.N_CONNECT, line.OK)
            data[0].expect(2, line.N_CONNECT)
            data[0].request(line.N_CONNECT_ACK, line.OK)
            data[1].expect(2, line.N_CONNECT_ACK)

            speeds = "Modem\\x3CBR\\x3ETX:&nbsp;64000 RX:&nbsp;64000"
            for card, direction in ((1, "2"), (2, "1")):  # connected out, in
                shown = ENTRY.findall(self.page("/linemonitor%d.cgi" % card))
                self.assertEqual(len(shown), 1, "card %d" % card)
                _, _, entry_direction, called_number, _, protocol = shown[0]
                self.assertEqual((entry_direction, called_number, protocol), (direction, "5552001", speeds),
                                 "card %d" % card)

            caller.request(line.HANGUP, line.OK)
            answerer.expect(2, line.HANGUP)
        finally:
            for entity in calls:
                entity.close()
        deadline = time.monotonic() + 30
        records = []
        while len(records) < 2 and time.monotonic() < deadline:
            if os.path.exists(self.log):
                with open(self.log) as log:
                    records = [r for r in log if not r.startswith("#")]
            time.sleep(0.05)
        self.assertEqual(sorted(r.split(",")[0] for r in records), ["IN", "OUT"], records)
        for record in records:
            self.assertRegex(record, r",Modem,0x10,[12],\d+,64000,,64000,,\n$")
        shown = re.findall(r'info\[i\]\.dir = "([^"]*)";.*?info\[i\]\.features = "([^"]*)";',
                           self.page("/callog.cgi"), re.S)
        self.assertEqual(sorted(shown), [("IN", "Rx:64000/0 Tx:64000/0"), ("OUT", "Rx:64000/0 Tx:64000/0")])


if __name__ == "__main__":
    unittest.main()
