"""The management browser and the settings pages over HTTP: vorn_httpd under xinetd reaching vornsim's
simulated cards and vorn_kova through the host's device folder."""
import fcntl
import os
import re
import time
import unittest
import urllib.parse

import host_suite
import management_fixture
import vornidi
from root_required import root_required

EXPECTED_AFTER_SUBMIT = ('# vorns configuration\nVORNS_DEBUG="0"\n# SHELL_CFG_START\nKOVA101_STRATEGY="1"\n'
                         'KOVA101_NAME="Line One"\nKOVA101_AUTO_DUMP="45"\nKOVA101_TRACE="0"\n# SHELL_CFG_END\n'
                         'export VORNS_DEBUG\n')
# The adapter's variables behind the numbers of the settings page.
ADAPTER_SETTINGS = ("Cfg\\Ctrl\\DOut\\Strategy", "Debug\\AutoDumpToSec", "Debug\\FsmTrace", "Debug\\VSwitchTrace")


class ManagementPages(host_suite.HostSuite):
    @classmethod
    def new_server(cls, host):
        return management_fixture.ManagementServer(host, lock_seconds=2)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.virtual = vornidi.create_virtual(cls.host.dev, [1, 2])

    def setUp(self):
        self.token = self.server.login()
        self.server.write_config(management_fixture.CONFIG_FILE)
        self.server.with_cfg_lib(False)

    def page(self, path):
        reply = self.server.get(path, self.token)
        self.assertEqual(reply.status, 200)
        return reply.text

    def submit(self, path, query):
        reply = self.server.submit(path, query, self.token)
        self.assertEqual(reply.status, 200)
        return reply.text

    def listing(self, text):
        """{name: value} of the page's entries."""
        names = dict(re.findall(r'dir\[(\d+)\]\.Name = "(.*)";', text))
        values = dict(re.findall(r'dir\[(\d+)\]\.Value = "(.*)";', text))
        return {names[i]: values[i] for i in names}

    def test_virtual_adapter_is_listed_with_its_tree(self):
        self.assertEqual(self.virtual, 101)
        text = self.page("/management101.cgi")
        self.assertIn('var title = "KOVA101, SN: 1";', text)
        self.assertIn('var state = "";', text)
        entries = self.listing(text)
        for name in ("MIF Version", "Build", "Info", "Status", "Cfg", "Statistics", "Debug"):
            self.assertIn(name, entries)
        statistics = self.listing(self.page("/management101?operation=Read&ls=Statistics"))
        self.assertEqual(statistics["Statistics\\\\AdapterInserted"], "2")
        self.assertEqual(statistics[".&nbsp;."], "x")

    def test_card_title_and_state_come_from_the_control_channel(self):
        text = self.page("/management1.cgi")
        self.assertIn('var title = "BRI 2-channel card, SN: 100001";', text)
        self.assertIn('var state = "active";', text)
        info = self.listing(self.page("/management1?operation=Read&ls=Info"))
        self.assertEqual(info["Info\\\\Name"], "BRI-1")
        self.assertEqual(info["Info\\\\Serial"], "100001")

    def test_an_adapter_that_is_not_there_gives_the_error_page(self):
        for path in ("/management7.cgi", "/management150.cgi"):
            text = self.page(path)
            self.assertIn("Exception 'Bad Arguments' in file 'src/value'", text, path)

    def test_an_over_long_path_is_an_error_page_and_the_adapter_stays_usable(self):
        text = self.page("/management101?operation=Read&ls=" + "A" * 122)
        self.assertIn("Exception 'Bad Arguments'", text)
        self.assertIn("longer than 121 bytes", text)
        text = self.submit("/management101", "operation=Write&dir=%5C&var=" + "B" * 200 + "&val=1")
        self.assertIn("longer than 121 bytes", text)
        self.assertIn('var title = "KOVA101, SN: 1";', self.page("/management101.cgi"))

    def test_a_locked_adapter_makes_the_page_wait_and_fail(self):
        with open(os.path.join(self.host.dev, "VornsIDI.lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            start = time.monotonic()
            text = self.page("/management1004.cgi")
            waited = time.monotonic() - start
        self.assertGreaterEqual(waited, 1.9)
        self.assertLess(waited, 10)
        self.assertIn("Exception 'Bad Arguments' in file 'src/value'", text)
        self.assertIn("Device or resource busy", text)
        self.assertIn('var title = "KOVAMGMT, SN:', self.page("/management1004.cgi"))

    def test_settings_are_written_to_the_file_and_the_hot_ones_to_the_adapter(self):
        form = self.page("/settings101.cgi")
        self.assertIn('name="strategy" value="0"', form)
        self.assertIn('name="trace" value="1"', form)
        done = self.submit("/settings101", "name=Line+One&strategy=1&autodump=45&trace=0")
        self.assertIn('<td class="setting" id="autodump">45</td>', done)
        self.assertIn('id="autodump_effect">saved and in effect now<', done)
        self.assertIn('id="name_effect">saved; takes effect after a restart<', done)
        self.assertEqual(self.server.read_config(), EXPECTED_AFTER_SUBMIT)
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Cfg\\Ctrl\\DOut\\Strategy").number(), 1)
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), 45)
            self.assertEqual(adapter.value("Debug\\FsmTrace").number(), 0)
            self.assertEqual(adapter.value("Debug\\VSwitchTrace").number(), 0)

    def test_with_the_configuration_library_the_file_alone_changes(self):
        self.server.with_cfg_lib(True)
        with self.host.channel(101) as adapter:
            before = adapter.value("Debug\\AutoDumpToSec").number()
        done = self.submit("/settings101", "name=&strategy=0&autodump=%d&trace=1" % (before + 20))
        self.assertIn('id="autodump_effect">saved; the configuration library applies it<', done)
        self.assertNotIn("in effect now", done)
        self.assertIn('KOVA101_AUTO_DUMP="%d"' % (before + 20), self.server.read_config())
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), before)

    def test_a_refused_setting_is_reported_and_the_file_kept(self):
        with self.host.channel(101) as adapter:
            before = adapter.value("Debug\\AutoDumpToSec").number()
        text = self.submit("/settings101", "name=%%22quoted%%22&strategy=0&autodump=%d&trace=1" % (before + 7))
        self.assertIn('id="failed"', text)
        self.assertIn('<p id="error_line0">the value of KOVA101_NAME (name) may not hold a double quote, a backslash, '
                      'a dollar sign, a backquote or a line break</p>', text)
        self.assertIn('id="autodump_effect">not saved, as another setting was refused<', text)
        self.assertIn(self.server.config_path(), text)
        self.assertEqual(self.server.read_config(), management_fixture.CONFIG_FILE)
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), before)


    def test_values_the_adapter_cannot_hold_are_refused_and_nothing_changes(self):
        """Each setting takes what the adapter's own variable holds: the strategy and the traces 0 or 1,
        the dump period 16 bits, the name 8 characters; anything else, and a number in any other form,
        is refused with what is allowed, and neither the file nor the adapter changes."""
        with self.host.channel(101) as adapter:
            before = {path: adapter.value(path).number() for path in ADAPTER_SETTINGS}
        good = {"name": "Line", "strategy": "0", "autodump": "20", "trace": "1"}
        allowed = {
            "strategy": "the value of KOVA101_STRATEGY (strategy) must be a whole number from 0 to 1",
            "autodump": "the value of KOVA101_AUTO_DUMP (autodump) must be a whole number from 0 to 65535",
            "trace": "the value of KOVA101_TRACE (trace) must be a whole number from 0 to 1",
            "name": "the value of KOVA101_NAME (name) may hold at most 8 characters",
        }
        cases = [("autodump", "-1"), ("autodump", "65536"), ("autodump", "2147483647"), ("autodump", "abc"),
                 ("autodump", "0x10"), ("autodump", "1e3"), ("autodump", ""), ("strategy", "2"), ("trace", "-1"),
                 ("trace", "2"), ("name", "x" * 9000), ("name", "Line12345")]
        for field, value in cases:
            form = dict(good, **{field: value})
            text = self.submit("/settings101", urllib.parse.urlencode(form))
            self.assertIn('id="failed"', text, (field, value[:20]))
            self.assertIn('<p id="error_line0">%s</p>' % allowed[field], text, (field, value[:20]))
            self.assertIn('id="%s_effect">refused: %s<' % (field, allowed[field]), text, (field, value[:20]))
            self.assertEqual(self.server.read_config(), management_fixture.CONFIG_FILE, (field, value[:20]))
        with self.host.channel(101) as adapter:
            self.assertEqual({path: adapter.value(path).number() for path in ADAPTER_SETTINGS}, before)
        # The ends of the ranges are the adapter's: it holds what the file holds.
        done = self.submit("/settings101", "name=Line1234&strategy=1&autodump=65535&trace=0")
        self.assertIn('id="autodump_effect">saved and in effect now<', done)
        self.assertIn('KOVA101_AUTO_DUMP="65535"', self.server.read_config())
        self.assertIn('KOVA101_NAME="Line1234"', self.server.read_config())
        with self.host.channel(101) as adapter:
            self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), 65535)
            self.assertEqual(adapter.value("Cfg\\Ctrl\\DOut\\Strategy").number(), 1)
            self.assertEqual(adapter.value("Debug\\FsmTrace").number(), 0)
        # The adapter as it was, for the tests that follow.
        self.submit("/settings101", "name=&strategy=%d&autodump=%d&trace=%d"
                    % tuple(before[path] for path in ADAPTER_SETTINGS[:3]))

    def test_settings_of_an_adapter_that_is_not_there_are_refused(self):
        for adapter, path in ((150, "/settings150"), (7, "/settings7"), (0, "/settings")):
            text = self.submit(path, "name=x&strategy=1&autodump=30&trace=0")
            refusal = ("adapter %d does not answer (No such device): settings are kept only for an adapter that is "
                       "there" % adapter)
            self.assertIn('<p id="error_line0">%s</p>' % refusal, text, path)
            self.assertIn('id="strategy_effect">refused: %s<' % refusal, text, path)
            self.assertEqual(self.server.read_config(), management_fixture.CONFIG_FILE, path)

    def test_a_cards_number_is_refused_on_the_virtual_adapter_settings_page(self):
        """Card 2 answers a management open as a virtual adapter does, but its tree lists no member
        adapters: the virtual adapter's form for it is refused and the file keeps what it held; the
        virtual adapter's own form is still saved."""
        refusal = ("adapter 2 is not a virtual adapter (its management tree lists no member adapters): settings "
                   "of a virtual adapter are kept only for a virtual adapter")
        reply = self.server.submit("/settings2", "name=Card&strategy=1&autodump=30&trace=0", self.token)
        head, _, body = reply.raw.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.0 200 "), head)
        self.assertIn(b'<h3 id="failed">', body)
        self.assertIn(b'<p id="error_line0">' + refusal.encode() + b"</p>", body)
        for field in ("name", "strategy", "autodump", "trace"):
            self.assertIn(b'id="%s_effect">refused: %s<' % (field.encode(), refusal.encode()), body)
        self.assertEqual(self.server.read_config(), management_fixture.CONFIG_FILE)

        with self.host.channel(101) as adapter:
            now = [adapter.value(path).number() for path in ADAPTER_SETTINGS[:3]]
        done = self.submit("/settings101", "name=Line2&strategy=%d&autodump=%d&trace=%d" % tuple(now))
        self.assertIn('id="name_effect">saved; takes effect after a restart<', done)
        self.assertIn('KOVA101_NAME="Line2"', self.server.read_config())
        self.assertNotIn("KOVA2_", self.server.read_config())


@root_required
class HostWithoutConfigurationLibrary(unittest.TestCase):
    """The demo's default: the host names no configuration library, so settings apply at once."""

    def test_settings_apply_at_once(self):
        with management_fixture.VornHost(cfglib=False) as host, management_fixture.ManagementServer(host) as server:
            with open(os.path.join(host.proc, "net", "quarn", "vorndidd")) as entry:
                self.assertNotIn("cfglib", entry.read())
            server.with_cfg_lib(True)  # the host's entry, now without the library
            token = server.login()
            virtual = vornidi.create_virtual(host.dev, [1, 2])
            done = server.submit("/settings%d" % virtual, "name=&strategy=0&autodump=33&trace=1", token).text
            self.assertIn('id="autodump_effect">saved and in effect now<', done)
            with host.channel(virtual) as adapter:
                self.assertEqual(adapter.value("Debug\\AutoDumpToSec").number(), 33)


if __name__ == "__main__":
    unittest.main()
