// The values that run the installation's scripts: what each passes, when it runs, how it judges the
// exit status, and that submitted words never reach the shell as anything but arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "card/core.h"
#include "host/control_channel.h"
#include "install_fixture.h"
#include "install_paths.h"
#include "micro_httpd.h"
#include "value_scripts.h"

namespace {

// Writes every argument followed by a NUL byte, which an argument cannot contain, so blanks and
// newlines inside one stay distinguishable from the border between two. The file is rewritten on
// each run and is empty when there are no arguments.
const char* const recordArguments = "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VORN_INSTALL_DIR/args\"";

// Supplies the three pages whose text tells a test how a request ended: "view" for a plain
// request, "ok" after a submit and "err" with the error's details. A placeholder that stays on the
// page shows that nothing replaced it.
class ScriptValues : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    page("t.html", "view [@run@] [\"@cfg_lib_available@\"]");
    // The bare and the quoted placeholder tell two replacements apart: one that takes the quotes
    // along gives [0], one that takes only the name gives ["-1"].
    page("ok.html", "ok [@run@] [\"@run@\"] [\"@cfg_lib_available@\"]");
    page("err.html", "err code=@error_code@ file=@error_code0@ line=@error_line0@");
  }
  std::string args() { return install.read("args"); }
};

// Adds simulated cards behind a control channel. Tests add cards while no channel runs: they call
// card() before serve(), and reset control before adding more.
class CardsTest : public ScriptValues {
 protected:
  void TearDown() override {
    // The channel works in dev.path(), so it stops before the base fixture is torn down.
    control.reset();
    ScriptValues::TearDown();
  }
  void card(int logical, int cardType, unsigned int state) {
    vsim::CardConfig config;
    config.name = "card" + std::to_string(logical);
    config.card_type = cardType;
    config.logical_number = logical;
    config.state = state;
    core.add_card(config);
  }
  void serve() { control = vsim::start_control_channel({dev.path(), core}); }

  vsim::CoreDriver core;
  std::unique_ptr<vsim::DeviceService> control;
};

}  // namespace

TEST(ShellWords, EachWordSingleQuoted) {
  // Each word gets a leading blank and single quotes. A quote inside a word closes the quoting,
  // adds an escaped quote and opens it again: it's becomes 'it'\''s'. Only blanks separate words
  // here; a newline stays inside its word.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"", ""},
      {"report 12", " 'report' '12'"},
      {"  a   b  ", " 'a' 'b'"},
      {"it's", " 'it'\\''s'"},
      {"a;b", " 'a;b'"},
      {"$(id)", " '$(id)'"},
      {"`id`", " '`id`'"},
      {"a\nb", " 'a\nb'"},
      {"''", " ''\\'''\\'''"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn_shell_words(c.text), c.line) << c.text;
}

TEST(InstalledPaths, TheInstallationAndProcFoldersFollowTheSettings) {
  // The two settings replace the leading /usr/lib/quarn/vorns and /proc of a path.
  setenv("VORN_INSTALL_DIR", "/opt/vorns", 1);
  setenv("VORN_PROC_DIR", "/tmp/proc", 1);
  EXPECT_EQ(vorn_installed_path("/usr/lib/quarn/vorns/Start"), "/opt/vorns/Start");
  EXPECT_EQ(vorn_installed_path("/proc/net/quarn/vorndidd"), "/tmp/proc/net/quarn/vorndidd");
  // The folder must match as a whole name: vornsx merely starts with the same letters and stays as
  // it is, like the relative path below.
  EXPECT_EQ(vorn_installed_path("/usr/lib/quarn/vornsx"), "/usr/lib/quarn/vornsx");
  EXPECT_EQ(vorn_installed_path("help/vorns.hlp"), "help/vorns.hlp");
  EXPECT_EQ(vorn_install_file_word("startup.txt"), "'/opt/vorns/startup.txt'");
  // Environment variables belong to the process, so they would otherwise carry over into tests
  // that run later.
  unsetenv("VORN_INSTALL_DIR");
  unsetenv("VORN_PROC_DIR");
}

TEST_F(ScriptValues, SupportWordsReachTheCommandAsArgumentsOnly) {
  // Besides recording its arguments the script writes 26 bytes of result, because a result under
  // 16 bytes counts as a failure.
  script("support", std::string(recordArguments) + "\necho 'support data of the cards' > \"$VORN_INSTALL_DIR/support.txt\"");
  declare(value("help", "SUPPORT", "/usr/lib/quarn/vorns/support", "/usr/lib/quarn/vorns/support.txt"));
  // Decoding comes before splitting: an encoded blank (%20) separates words just as + does, while
  // an encoded tab or newline stays inside its word. A field holding just a blank gives no
  // arguments.
  struct Case {
    const char* field;
    std::vector<std::string> arguments;
  } cases[] = {
      {"report+12", {"report", "12"}},
      {"a;b", {"a;b"}},
      {"a%3Bb", {"a;b"}},
      {"%3Btouch+pwned", {";touch", "pwned"}},
      {"%27quoted%27", {"'quoted'"}},
      {"it%27s", {"it's"}},
      {"%22double%22", {"\"double\""}},
      {"%60touch%20pwned%60", {"`touch", "pwned`"}},
      {"%60touch%09pwned%60", {"`touch\tpwned`"}},
      {"%24%28touch%09pwned%29", {"$(touch\tpwned)"}},
      {"%24HOME", {"$HOME"}},
      {"a%0Atouch%09pwned", {"a\ntouch\tpwned"}},
      {"%5C+%7C+%26+*", {"\\", "|", "&", "*"}},
      {"+", {}},
  };
  for (const Case& c : cases) {
    // Emptied first, so that arguments recorded for the previous case cannot pass for this one's.
    install.write("args", "");
    EXPECT_EQ(build(std::string("/k?help=") + c.field), "ok [@run@] [\"@run@\"] [\"@cfg_lib_available@\"]")
        << c.field;
    EXPECT_EQ(words(args()), c.arguments) << c.field;
  }
  // Had a shell run any of the submitted text, touch would have left this file in one of the two
  // folders.
  EXPECT_FALSE(exists(root.file("pwned")));
  EXPECT_FALSE(exists(install.file("pwned")));

  // Every byte but the blank that separates words, each percent-encoded as a browser sends it.
  std::string every, encoded;
  for (int byte = 1; byte < 256; byte++) {
    if (byte == ' ') continue;
    every.push_back(static_cast<char>(byte));
    // Room for the percent sign, two hex digits and the closing NUL: byte 10 becomes %0A.
    char escape[4];
    snprintf(escape, sizeof(escape), "%%%02X", byte);
    encoded += escape;
  }
  // Sent twice with a + between, to show that the blank still separates two words full of special
  // characters.
  build("/k?help=" + encoded + "+" + encoded);
  EXPECT_EQ(words(args()), std::vector<std::string>({every, every}));
}

TEST_F(ScriptValues, SupportResultDecidesTheOutcome) {
  declare(value("help", "SUPPORT", "/usr/lib/quarn/vorns/support", "/usr/lib/quarn/vorns/support.txt"));
  struct Case {
    const char* body;
    const char* page;
  } cases[] = {
      {"printf '123456789012345' > \"$VORN_INSTALL_DIR/support.txt\"", "err"},   // 15 bytes: nothing collected
      {"printf '1234567890123456' > \"$VORN_INSTALL_DIR/support.txt\"", "ok"},   // 16 bytes
      {"printf '1234567890123456' > \"$VORN_INSTALL_DIR/support.txt\"; exit 1", "err"},
      {"echo 'no result file'", "err"},
  };
  for (const Case& c : cases) {
    // The previous case's result file would otherwise count for a case that writes none.
    unlink(install.file("support.txt").c_str());
    script("support", c.body);
    // Two letters are enough to tell "ok" from "err".
    EXPECT_EQ(build("/k?help=x").substr(0, 2), std::string(c.page).substr(0, 2)) << c.body;
  }
  unlink(install.file("support").c_str());
  EXPECT_EQ(build("/k?help=x").substr(0, 3), "err") << "without the command";
  // The file exists and is executable, but its size of zero is treated like a missing command.
  install.write("support", "", 0755);
  EXPECT_EQ(build("/k?help=x").substr(0, 3), "err") << "an empty command file";
  // A submit without the declared field throws and does not lead to the error page.
  EXPECT_EQ(failure("/k?other=x"), vornExcHtmlKeyNotFound);
}

TEST_F(ScriptValues, StopWritesItsReportAndAFailedStopAddsTheModuleList) {
  // The value is named run, but this type reads the submitted field "operation".
  declare(value("run", "STARTUP", "", ""));
  // Stands in for /proc/modules, whose text is added to the report under LSMOD when a stop fails.
  proc.write("modules", "vorn_kova 1000 0\n");
  script("Stop", "echo \"Stopping adapter 1 ... OK\"");
  EXPECT_EQ(build("/k?operation=Stop"), "ok [-1] [\"-1\"] [\"@cfg_lib_available@\"]");
  EXPECT_EQ(install.read("startup.txt"), "Stopping adapter 1 ... OK\n");

  // The message goes to the error output, so finding it in startup.txt shows that both streams are
  // collected.
  script("Stop", "echo \"Stopping adapter 1 ... FAILED\" >&2; exit 1");
  EXPECT_EQ(build("/k?operation=Stop"),
            "err code=5 file=@error_code0@ line=Failed command: '" + install.path() + "/Stop'");
  EXPECT_EQ(install.read("startup.txt"),
            "Stopping adapter 1 ... FAILED\n\nLSMOD:\n--------------\nvorn_kova 1000 0\n");

  script("Stop", "exit 3");
  EXPECT_EQ(build("/k?operation=Stop").substr(0, 10), "err code=5") << "an exit status above 1";
}

TEST_F(ScriptValues, StartRunsTheConfiguratorAroundItEvenWhenItFails) {
  declare(value("run", "STARTUP", "", ""));
  // Appends the first argument of each call, so the log shows the calls in their order.
  script("Config.dlg", "echo \"$1\" >> \"$VORN_INSTALL_DIR/configurator.log\"");
  script("Start", "echo \"Starting adapter 1 ... OK\"");
  EXPECT_EQ(build("/k?operation=Start").substr(0, 7), "ok [-1]");
  EXPECT_EQ(install.read("startup.txt"), "Starting adapter 1 ... OK\n");
  // "2" comes from the running state on the result page.
  EXPECT_EQ(install.read("configurator.log"), "3\n4\n2\n");

  install.write("configurator.log", "");
  script("Start", "exit 1");
  EXPECT_EQ(build("/k?operation=Start"),
            "err code=6 file=@error_code0@ line=Failed command: '" + install.path() + "/Start'");
  // The configurator gets its 4 although Start failed. The 2 is missing because the error page has
  // no @run@ to fill.
  EXPECT_EQ(install.read("configurator.log"), "3\n4\n");
}

TEST_F(ScriptValues, OtherOperationsAndViewsRunNothing) {
  declare(value("run", "STARTUP", "", ""));
  script("Start", "touch \"$VORN_INSTALL_DIR/ran\"");
  script("Stop", "touch \"$VORN_INSTALL_DIR/ran\"");
  // The operation must match exactly: neither the lower-case name nor "Start" with a trailing
  // blank runs a script, yet the submit still ends on the ok page.
  EXPECT_EQ(build("/k?operation=stop"), "ok [-1] [\"-1\"] [\"@cfg_lib_available@\"]");
  EXPECT_EQ(build("/k?operation=Start+"), "ok [-1] [\"-1\"] [\"@cfg_lib_available@\"]");
  EXPECT_EQ(build("/p.cgi"), "view [-1] [\"@cfg_lib_available@\"]");
  EXPECT_FALSE(exists(install.file("ran")));
  std::string text;
  EXPECT_EQ(failure("/k?op=Start", &text), vornExcHtmlKeyNotFound);
  EXPECT_EQ(text, "operation");
}

// The state shown is -1 without cards, 0 when all are ready and 1 as soon as one of them is
// trapped.
TEST_F(CardsTest, RunningStateFollowsTheCards) {
  declare(value("run", "STARTUP", "", ""));
  serve();
  EXPECT_EQ(build("/p.cgi"), "view [-1] [\"@cfg_lib_available@\"]") << "no card";
  control.reset();
  card(1, 1, 0);
  card(2, 24, 0);
  serve();
  EXPECT_EQ(build("/p.cgi"), "view [0] [\"@cfg_lib_available@\"]") << "all ready";
  control.reset();
  // The two ready cards stay in core, so a single trapped card among three decides the state.
  card(3, 1, 2);
  serve();
  EXPECT_EQ(build("/p.cgi"), "view [1] [\"@cfg_lib_available@\"]") << "one trapped";
}

TEST_F(ScriptValues, ConfiguratorRunsAfterASuccessfulSubmit) {
  script("Config.dlg", "echo \"$@\" >> \"$VORN_INSTALL_DIR/configurator.log\"");
  install.write("vorns_cfg.rc", "# SHELL_CFG_START\nKEY=\"1\"\n# SHELL_CFG_END\n");
  declare(value("run", "GENERATECONFIG", "/usr/lib/quarn/vorns/Config.dlg", "") +
          "VALUE(key)={\nTYPE=UINT\nCFG=KEY\nDEFAULT=0\nMETHOD=RESTART\nPATH=\n}\n");
  // The page shows this global directly, and the quotes around its placeholder are replaced along
  // with it.
  cfg_lib_available = 0;
  EXPECT_EQ(build("/p.cgi"), "view [@run@] [0]");
  cfg_lib_available = 1;
  EXPECT_EQ(build("/p.cgi"), "view [@run@] [1]");
  EXPECT_FALSE(exists(install.file("configurator.log"))) << "a view runs nothing";
  // The submitted 1 equals the stored KEY, and the configurator runs all the same.
  EXPECT_EQ(build("/k?key=1"), "ok [@run@] [1] [1]") << "nothing changed";
  cfg_lib_available = 0;
  EXPECT_EQ(build("/k?key=2"), "ok [@run@] [0] [0]") << "a change that waits for a restart";
  // Two submits, two calls, each with 1 as the only argument; the script logs "$@", so any further
  // argument would show.
  EXPECT_EQ(install.read("configurator.log"), "1\n1\n");

  script("Config.dlg", "exit 1");
  // The error names the configuration file and the command that failed, with its argument.
  EXPECT_EQ(build("/k?key=3"), "err code=4 file=" + install.path() + "/vorns_cfg.rc line=Command: '" + install.path() +
                                   "/Config.dlg 1'");
}

TEST_F(ScriptValues, ExecRunsAfterASubmitOnly) {
  script("collect", "echo ran >> \"$VORN_INSTALL_DIR/exec.log\"; echo 'to the client?'");
  declare(value("run", "EXEC", "", "/usr/lib/quarn/vorns/collect"));
  EXPECT_EQ(build("/p.cgi"), "view [@run@] [\"@cfg_lib_available@\"]");
  EXPECT_FALSE(exists(install.file("exec.log")));
  // No declared value uses the field x; the submit itself is what triggers the command.
  build("/k?x=1");
  EXPECT_EQ(install.read("exec.log"), "ran\n");
  script("collect", "exit 7");
  EXPECT_EQ(build("/k?x=1").substr(0, 2), "ok") << "failures are ignored";
}

TEST_F(ScriptValues, WebCommandRunsTheSubmittedText) {
  declare(value("command", "WEBCOMMAND", "", ""));
  // The name contains blanks, so the submitted command wraps it in %27 quotes to keep it one word
  // for the shell.
  std::string file = install.file("made by the command");
  EXPECT_EQ(build("/k?command=touch+%27" + file + "%27").substr(0, 2), "ok");
  EXPECT_TRUE(exists(file));
  EXPECT_EQ(build("/k?command=exit+5").substr(0, 2), "ok") << "failures are ignored";
  EXPECT_EQ(build("/k?other=1").substr(0, 2), "ok") << "without the field nothing runs";

  // The value itself takes the command only from this server's form of a logged-in session.
  std::string other = install.file("not made");
  std::string query = test_with_form_token("/k?command=touch+%27" + other + "%27");
  // Calls the value directly, without building a page, so that the refusal seen is the value's
  // own.
  vornNamespace ns("t.html", "/k", 0, "/p.cgi", "ok.html", "err.html");
  vornValueWebCommand command("", "command");
  vornFormContext form;
  form.token = test_form_token();
  // Token and origin are right here and only the POST is missing; next the POST is there and the
  // session token is empty.
  form.sameOrigin = true;
  vorn_set_form_context(form);
  EXPECT_THROW(command.ParseValue(ns, query.c_str()), vornException) << "not a POST";
  form.post = true;
  form.token = "";
  vorn_set_form_context(form);
  EXPECT_THROW(command.ParseValue(ns, query.c_str()), vornException) << "nobody logged in";
  EXPECT_FALSE(exists(other));
}

TEST_F(CardsTest, RestartRunsForTheReportingPortAfterASubmitOnly) {
  script("restart", "echo \"Restarting adapter $1 ... OK\"; echo \"$1\" >> \"$VORN_INSTALL_DIR/restarts\"");
  card(3, 1, 1);
  // Ports 5 to 8 belong to one four-port card. Port 5 has state 1 and the others 7, so a restart
  // asked for at port 7 is run for port 5.
  for (int port = 5; port <= 8; port++) card(port, 22, port == 5 ? 1 : 7);
  serve();
  declare(value("run", "ADAPTERRESTART", "", "/usr/lib/quarn/vorns/restart"), 200);
  EXPECT_EQ(build("/p3.cgi"), "view [@run@] [\"@cfg_lib_available@\"]");
  EXPECT_FALSE(exists(install.file("restarts"))) << "a view restarts nothing";
  EXPECT_EQ(build("/k3?restart=1"), "ok [0] [\"0\"] [\"@cfg_lib_available@\"]");
  EXPECT_EQ(install.read("startup.txt"), "Restarting adapter 3 ... OK\n");
  build("/k7?restart=1");
  build("/k150?restart=1");
  // 3 is a single-port card and 5 comes from the request for 7. 150 is passed on as given although
  // no card was added there, whereas 4 is refused below.
  EXPECT_EQ(install.read("restarts"), "3\n5\n150\n");
  std::string text;
  EXPECT_EQ(failure("/k4?restart=1", &text), vornExcBadArguments);
  EXPECT_EQ(text, "no card at adapter 4");
  // The exit status selects the exception: 1 gives vornExcBadArguments and 2 gives
  // vornExcFileNotFound.
  script("restart", "exit 1");
  EXPECT_EQ(failure("/k3?restart=1"), vornExcBadArguments);
  script("restart", "exit 2");
  EXPECT_EQ(failure("/k3?restart=1"), vornExcFileNotFound);
}

TEST_F(ScriptValues, SystemUpdateRunsOncePerSubmit) {
  script("update", "echo \"update from $1 ... OK\"; echo \"$1\" >> \"$VORN_INSTALL_DIR/updates\"");
  declare(value("run", "SYSTEMUPDATE", "/usr/lib/quarn/vorns/update", "system"));
  EXPECT_EQ(build("/p.cgi"), "view [@run@] [\"@cfg_lib_available@\"]");
  EXPECT_FALSE(exists(install.file("updates"))) << "a view updates nothing";
  // After a successful update the quoted "@run@" stays on the page; a failed or missing command
  // turns it into 0.
  EXPECT_EQ(build("/k?go=1"), "ok [@run@] [\"@run@\"] [\"@cfg_lib_available@\"]");
  // A single line shows one run for the submit, with the declared word "system" as its argument.
  EXPECT_EQ(install.read("updates"), "system\n");
  EXPECT_EQ(install.read("startup.txt"), "update from system ... OK\n");
  script("update", "exit 1");
  EXPECT_EQ(build("/k?go=1"), "ok [@run@] [0] [\"@cfg_lib_available@\"]");
  unlink(install.file("update").c_str());
  EXPECT_EQ(build("/k?go=1"), "ok [@run@] [0] [\"@cfg_lib_available@\"]") << "a missing command";
}

TEST_F(ScriptValues, ALinkOrAForeignFormRunsNothing) {
  // Each script leaves the same mark, so one check covers them all. The other output is 23 bytes,
  // above the 16 that SUPPORT needs, so a short result cannot be the reason for a failure.
  for (const char* name : {"Start", "Stop", "restart", "update", "support", "collect", "Config.dlg"})
    script(name, std::string("touch \"$VORN_INSTALL_DIR/ran\"; echo 'enough output to count' > \"$VORN_INSTALL_DIR/out\""));
  const std::string values[] = {
      value("run", "STARTUP", "", ""),
      value("run", "ADAPTERRESTART", "", "/usr/lib/quarn/vorns/restart"),
      value("run", "SYSTEMUPDATE", "/usr/lib/quarn/vorns/update", "system"),
      value("run", "SUPPORT", "/usr/lib/quarn/vorns/support", "/usr/lib/quarn/vorns/out"),
      value("run", "EXEC", "", "/usr/lib/quarn/vorns/collect"),
      value("run", "GENERATECONFIG", "/usr/lib/quarn/vorns/Config.dlg", ""),
      value("run", "WEBCOMMAND", "", ""),
  };
  // One query serves all the values: operation is read by STARTUP, and run by those that take the
  // field named after them.
  std::string fields = "/k?operation=Stop&run=touch+%27" + install.file("ran") + "%27";
  vornFormContext link;
  link.token = test_form_token();
  link.sameOrigin = true;
  // link lacks only the POST and foreign only the matching origin, so each of the two conditions
  // is shown to be enough for a refusal.
  vornFormContext foreign = link;
  foreign.post = true;
  foreign.sameOrigin = false;
  for (const std::string& declared : values) {
    declare(declared);
    for (const vornFormContext& context : {link, foreign}) {
      vorn_set_form_context(context);
      EXPECT_EQ(failure(fields), vornExcBadArguments) << declared;
    }
    EXPECT_FALSE(exists(install.file("ran"))) << declared;
  }
}
