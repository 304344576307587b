// The configuration file: reading and rewriting single keys, and the UINT and STRING values on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "cfg_file.h"
#include "docroot_fixture.h"
#include "fake_idi.h"
#include "management_value.h"
#include "micro_httpd.h"
#include "namespace.h"
#include "storage.h"
#include "value_config.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

namespace {

// Points the library at a temporary installation directory through VORN_INSTALL_DIR, so that
// vorns_cfg.rc can be prepared, rewritten and compared as a whole file.
class CfgFileTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VORN_INSTALL_DIR", install.path().c_str(), 1); }
  void TearDown() override { unsetenv("VORN_INSTALL_DIR"); }
  // Replaces the file, writes one key and returns the complete new contents, so a change outside
  // the setting shows up too. Adapter -1 means that the key is used as it stands, without putting
  // a number in it.
  std::string written(const std::string& before, const char* key, const char* value, int adapter = -1) {
    install.write("vorns_cfg.rc", before);
    vornWriteCfgString(key, adapter, value);
    return install.read("vorns_cfg.rc");
  }
  std::string read(const char* key, int adapter = -1) {
    // The buffer given holds nothing but a terminator. The reader has to put its own buffer into
    // the pointer for any longer value.
    vornPtr out(new char[1]{0});
    vornReadCfgString(key, adapter, out);
    return static_cast<char*>(out);
  }
  bool exists() {
    struct stat status;
    return stat(install.file("vorns_cfg.rc").c_str(), &status) == 0;
  }

  TempDir install;
};

// The smallest file with the marked block. New keys are inserted in front of its end line.
const std::string block = "# SHELL_CFG_START\n# SHELL_CFG_END\n";

}  // namespace

TEST_F(CfgFileTest, WritingAKeyChangesOnlyItsSetting) {
  // A key found anywhere in the file is replaced in place, and the rest of its line, such as "#
  // two", is kept. A new key goes in front of the end marker, and missing markers are added at the
  // end of the file. Neither OTHER_KEY nor a commented #KEY counts as KEY.
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"# SHELL_CFG_START\n# SHELL_CFG_END\n", "KEY", "4", "# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"a\n# SHELL_CFG_START\nKEY=\"2\" # two\nB=\"x\"\n# SHELL_CFG_END\nz\n", "KEY", "4",
       "a\n# SHELL_CFG_START\nKEY=\"4\" # two\nB=\"x\"\n# SHELL_CFG_END\nz\n"},
      {"# SHELL_CFG_START\nKEY=2\n# SHELL_CFG_END\n", "KEY", "4", "# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"# SHELL_CFG_START\nKEY=\"\"\n# SHELL_CFG_END\n", "KEY", "4", "# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"# SHELL_CFG_START\nOTHER_KEY=\"1\"\n# SHELL_CFG_END\n", "KEY", "4",
       "# SHELL_CFG_START\nOTHER_KEY=\"1\"\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"#KEY=\"1\"\n", "KEY", "4", "#KEY=\"1\"\n# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"x=1\n# SHELL_CFG_START\nA=\"1\"\n", "KEY", "4", "x=1\n# SHELL_CFG_START\nA=\"1\"\nKEY=\"4\"\n# SHELL_CFG_END\n"},
      {"KEY=\"1\"\n", "KEY", "", "KEY=\"\"\n# SHELL_CFG_START\n# SHELL_CFG_END\n"},
      {"# SHELL_CFG_START\nCARD[N]_TYPE=\"1\"\n# SHELL_CFG_END\n", "CARD[N]_TYPE", "7",
       "# SHELL_CFG_START\nCARD[N]_TYPE=\"7\"\n# SHELL_CFG_END\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.before, c.key, c.value), c.after) << c.before;
  // With an adapter number the [N] in the key is replaced, so 12 gives CARD12_TYPE. The last case
  // of the table has no adapter and keeps [N] literally.
  EXPECT_EQ(written(block, "CARD[N]_TYPE", "2", 12), "# SHELL_CFG_START\nCARD12_TYPE=\"2\"\n# SHELL_CFG_END\n");
}

TEST_F(CfgFileTest, AMissingFileIsCreatedWithTheBlockAndMode0740) {
  vornWriteCfgString("KEY", -1, "4");
  EXPECT_EQ(install.read("vorns_cfg.rc"), "# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n");
  struct stat status;
  ASSERT_EQ(stat(install.file("vorns_cfg.rc").c_str(), &status), 0);
  // The mask removes the file type from st_mode, so that only the permission bits are compared.
  EXPECT_EQ(status.st_mode & 07777, 0740u);
  install.write("vorns_cfg.rc", block, 0600);
  vornWriteCfgString("KEY", -1, "5");
  ASSERT_EQ(stat(install.file("vorns_cfg.rc").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u) << "a rewritten file keeps its mode";
}

// The installation may keep its file elsewhere behind a link: the link stays, its target is
// rewritten and keeps its mode and owner.
TEST_F(CfgFileTest, ALinkedFileKeepsItsLinkModeAndOwner) {
  ASSERT_EQ(mkdir(install.file("etc").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(install.file("etc/vorns").c_str(), 0755), 0);
  install.write("etc/vorns/real.rc", block, 0640);
  // Only root may give a file to another user, so the owner is set and checked only in that case.
  // The rest of the test runs for any user.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(install.file("etc/vorns/real.rc").c_str(), 1234, 4321), 0);
  }
  // A relative link to an absolute link to the file.
  ASSERT_EQ(symlink(install.file("etc/vorns/real.rc").c_str(), install.file("etc/abs.rc").c_str()), 0);
  // The target is relative to the directory of the link, not to the working directory, which the
  // rewrite must respect when it follows the chain.
  ASSERT_EQ(symlink("etc/abs.rc", install.file("vorns_cfg.rc").c_str()), 0);
  vornWriteCfgString("KEY", -1, "4");
  char target[256] = {};
  // readlink adds no terminator. The zeroed buffer and the byte held back provide it.
  ASSERT_GT(readlink(install.file("vorns_cfg.rc").c_str(), target, sizeof(target) - 1), 0);
  EXPECT_STREQ(target, "etc/abs.rc");
  struct stat status;
  // lstat looks at the link itself, where stat would follow it and report the file behind it.
  ASSERT_EQ(lstat(install.file("etc/abs.rc").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(install.read("etc/vorns/real.rc"), "# SHELL_CFG_START\nKEY=\"4\"\n# SHELL_CFG_END\n");
  ASSERT_EQ(stat(install.file("etc/vorns/real.rc").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 4321u);
  }
  EXPECT_EQ(read("KEY"), "4");
  // A link in a loop is refused, and nothing is written.
  ASSERT_EQ(unlink(install.file("etc/abs.rc").c_str()), 0);
  // Now abs.rc points back to vorns_cfg.rc, which points to abs.rc, so following the links never
  // reaches a file.
  ASSERT_EQ(symlink(install.file("vorns_cfg.rc").c_str(), install.file("etc/abs.rc").c_str()), 0);
  EXPECT_THROW(vornWriteCfgString("KEY", -1, "5"), vornException);
}

// The keys "none" and "dummy" stand for no setting at all: writing them does nothing and does not
// even create the file. A refused value throws instead, with the key as its info.
TEST_F(CfgFileTest, PlaceholderKeysAndRefusedValuesLeaveTheFileAlone) {
  vornWriteCfgString("none", -1, "1");
  vornWriteCfgString("dummy", 3, "1");
  EXPECT_FALSE(exists());
  install.write("vorns_cfg.rc", block);
  // Values are stored between double quotes in a file with shell syntax. These characters would
  // end the quotes, start an expansion or break the line there.
  for (const char* value : {"a\"b", "$HOME", "a\\b", "`id`", "a\nb", "a\rb"}) {
    try {
      vornWriteCfgString("KEY", -1, value);
      FAIL() << value;
    } catch (vornException& failure) {
      EXPECT_EQ(failure.GetType(), vornExcBadArguments);
      EXPECT_STREQ(failure.GetInfo(), "KEY");
    }
  }
  EXPECT_EQ(install.read("vorns_cfg.rc"), block);
}

TEST_F(CfgFileTest, AFailedRewriteLeavesTheOldFileWhole) {
  std::string before = "# a long comment that makes the file bigger than the write limit\n" + block;
  install.write("vorns_cfg.rc", before);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered, to 16 bytes, which is less than the first line of the file.
  // The hard limit stays, so the old value can be restored afterwards.
  struct rlimit small = {16, old.rlim_max};
  // Without this the signal sent on exceeding the limit would end the test process. Ignored, it
  // lets the write fail with an error that the code can handle.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(vornWriteCfgString("KEY", -1, "4"), vornException);
  // Restored before the checks, because the limit applies to the whole process and would hit later
  // writes as well.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(install.read("vorns_cfg.rc"), before);
  // One entry in the directory means that only the configuration file is left and the half-written
  // new file was removed.
  EXPECT_EQ(system(("test $(ls -A " + install.path() + " | wc -l) -eq 1").c_str()), 0) << "no new file left behind";
}

TEST_F(CfgFileTest, AFileThatCannotBeReadIsNotReplaced) {
  // A read error must not be mistaken for a missing file, which would be created anew and so lose
  // the existing settings.
  ASSERT_EQ(mkdir(install.file("vorns_cfg.rc").c_str(), 0700), 0);  // a directory reads as an error
  EXPECT_THROW(vornWriteCfgString("KEY", -1, "4"), vornException);
  struct stat status;
  ASSERT_EQ(stat(install.file("vorns_cfg.rc").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  rmdir(install.file("vorns_cfg.rc").c_str());
}

TEST_F(CfgFileTest, ReadingKeys) {
  // OTHER_B and the commented #B come before the real B and must not match. The value of E has no
  // quote and no newline after it and runs to the end of the file.
  install.write("vorns_cfg.rc", "A=\"1\"\nOTHER_B=\"x\"\n#B=\"y\"\nC=\"\"\nB=plain\nD=\"4\nE=5");
  EXPECT_EQ(read("A"), "1");
  EXPECT_EQ(read("C"), "");
  EXPECT_EQ(read("B"), "plain\nD=");  // unquoted: up to the next double quote further on
  EXPECT_EQ(read("E"), "5");
  try {
    read("F");
    FAIL();
  } catch (vornException& failure) {
    EXPECT_EQ(failure.GetType(), vornExcHtmlKeyNotFound);
    // The info holds the search text with its equals sign, not the bare key as in a refused write.
    EXPECT_STREQ(failure.GetInfo(), "F=");
  }
  vornWriteCfgUint("U", -1, 4294967295u);
  // The number is written in signed form, so 4294967295 is stored as -1.
  EXPECT_EQ(read("U"), "-1");
  // A missing file is reported differently from a missing key, so callers can tell the two apart.
  unlink(install.file("vorns_cfg.rc").c_str());
  try {
    read("A");
    FAIL();
  } catch (vornException& failure) {
    EXPECT_EQ(failure.GetType(), vornExcFileNotFound);
  }
}

namespace {

// The values on a page with clones, against a scripted adapter that records the writes.
class SettingValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is kept here and restored in
    // TearDown.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    previous = here;
    // The page shown tells the outcome: t.html for a view, ok.html after an accepted form and
    // err.html after a refused one. Tests replace these templates to show just the placeholders
    // they check.
    root.write("t.html", "view @a@ @b@");
    root.write("ok.html", "ok @a@ @b@");
    root.write("err.html", "err @a@ @b@");
    // storage.ini and the templates are opened by relative names, so the tests must run inside the
    // temporary directory.
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    setenv("VORN_INSTALL_DIR", root.path().c_str(), 1);
    setenv("VORN_DEV_DIR", root.path().c_str(), 1);
    setenv("VORN_IDI_ANSWER_SECONDS", "2", 1);
    // A global of the library that some tests set to 1. It is cleared here so that the order of
    // the tests does not matter.
    cfg_lib_available = 0;
    test_post_forms();
    // Only adapters 2 and 5 exist. Requests with code 2 are answered with an unsigned value of 0,
    // and others, the writes among them, are simply accepted.
    idi = std::make_unique<FakeIdi>(root.path(), std::set<int>{2, 5}, [](int, const IdiBytes& request) -> std::vector<IdiBytes> {
      if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
      IdiBytes e = FakeIdi::element(FakeIdi::path_of(request), MIF_UINT, 1, 4, {0, 0, 0, 0});
      e.push_back(0);
      return {FakeIdi::return_code(0xFF), FakeIdi::indication(e)};
    });
  }
  void TearDown() override {
    // The scripted adapter is stopped first, while its directory still exists, and the working
    // directory is left before the temporary directory is removed.
    idi.reset();
    for (const char* name : {"VORN_INSTALL_DIR", "VORN_DEV_DIR", "VORN_IDI_ANSWER_SECONDS"}) unsetenv(name);
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
  // Goes the whole way of a form: storage.ini is written, the namespaces are read from it, and the
  // path is parsed with a valid form token added. The number behind /set selects the adapter, so
  // /set2 is the form of adapter 2.
  std::string submit(const std::string& values, const std::string& path) {
    root.write("storage.ini", namespaceBlock("/set", 5, "/set.cgi", values));
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    reader.ReadNamespaces(list);
    vornMemoryFile page;
    EXPECT_EQ(list.Parse(test_with_form_token(path).c_str(), page), 0);
    return page.GetData();
  }
  // "path=value" of every write that reached the adapter.
  std::vector<std::string> writes() {
    std::vector<std::string> found;
    for (const IdiBytes& request : idi->requests()) {
      // Code 3 marks a write. The reads made while handling a form are recorded too and are left
      // out here.
      if (FakeIdi::code_of(request) != 3) continue;
      IdiBytes value = FakeIdi::value_of(request);
      // The four bytes come with the lowest first. The top byte is cast before the shift, because
      // shifting an int by 24 could reach its sign bit.
      unsigned int number = value[0] | value[1] << 8 | value[2] << 16 | static_cast<unsigned int>(value[3]) << 24;
      found.push_back(FakeIdi::path_of(request) + "=" + std::to_string(number));
    }
    return found;
  }
  // Builds one VALUE block of storage.ini. An empty limit or adapter leaves its line out
  // altogether, so the setting then behaves as one without that restriction.
  static std::string setting(const std::string& name, const std::string& type, const std::string& cfg,
                             const std::string& defaultText, const std::string& method, const std::string& path,
                             const std::string& limit = "", const std::string& adapter = "") {
    return "VALUE(" + name + ")={\nTYPE=" + type + "\nCFG=" + cfg + "\nDEFAULT=" + defaultText + "\nMETHOD=" + method +
           "\nPATH=" + path + "\n" + (limit.empty() ? "" : "LIMIT=" + limit + "\n") +
           (adapter.empty() ? "" : "ADAPTER=" + adapter + "\n") + "}\n";
  }

  TempDir root;
  std::string previous;
  std::unique_ptr<FakeIdi> idi;
};

}  // namespace

TEST_F(SettingValueTest, AHotListWritesEveryPathOfTheNamedAdapter) {
  root.write("vorns_cfg.rc", block);
  root.write("ok.html", "ok @a@");
  // The path variable has the form :adapter:path;path. [N] becomes 2 both there and in the key, so
  // the file gets K2 and adapter 2 receives the two writes in the listed order.
  std::string page = submit(setting("a", "UINT", "K[N]", "0", "HOT", ":[N]:Cfg\\A;Cfg\\B"), "/set2?a=7");
  EXPECT_EQ(page, "ok 7");
  EXPECT_EQ(root.read("vorns_cfg.rc"), "# SHELL_CFG_START\nK2=\"7\"\n# SHELL_CFG_END\n");
  EXPECT_EQ(writes(), (std::vector<std::string>{"Cfg\\A=7", "Cfg\\B=7"}));
}

TEST_F(SettingValueTest, ApplyResults) {
  // The RESULT value shows 10 when nothing more is needed and 11 when a restart is. A hot change
  // that cannot be delivered falls back to 11 and not to the error page.
  struct Case {
    const char* method;
    const char* path;
    int cfgLib;
    const char* page;  // ok.html shows "ok" and the mode of the RESULT value b
    size_t writes;
  } cases[] = {
      {"HOT", "Cfg\\A", 0, "ok 10", 1},
      {"HOT", ":5", 0, "ok 11", 0},            // no second colon: after a restart
      {"HOT", ":2:Cfg\\A", 0, "ok 10", 1},
      {"HOT", ":9:Cfg\\A", 0, "ok 11", 0},     // adapter not reachable: after a restart
      {"HOT", "Cfg\\A", 1, "ok 10", 0},        // the configuration library applies it
      {"RESTART", "Cfg\\A", 0, "ok 11", 0},
      {"NONE", "Cfg\\A", 0, "ok 10", 0},
  };
  root.write("ok.html", "ok @b@");
  for (const Case& c : cases) {
    // Each case starts from an empty block, because a value equal to the stored one would count as
    // unchanged and hide the effect of the method.
    root.write("vorns_cfg.rc", block);
    // The adapter keeps its requests over the whole test, so each case is measured by the
    // difference.
    size_t before = writes().size();
    cfg_lib_available = c.cfgLib;
    std::string values = setting("a", "UINT", "K", "0", c.method, c.path) + valueBlock("b", "RESULT", "0");
    cfg_lib_available = c.cfgLib;
    EXPECT_EQ(submit(values, "/set5?a=3&b=0"), c.page) << c.method << " " << c.path;
    EXPECT_EQ(writes().size() - before, c.writes) << c.method << " " << c.path;
  }
}

TEST_F(SettingValueTest, AMissingUintKeyIsWrittenEvenUnchanged) {
  root.write("vorns_cfg.rc", block);
  // The submitted 4 equals the default, so comparing values alone would find no change. The key is
  // missing in the file and has to be written all the same.
  submit(setting("a", "UINT", "K", "4", "NONE", ""), "/set2?a=4");
  EXPECT_EQ(root.read("vorns_cfg.rc"), "# SHELL_CFG_START\nK=\"4\"\n# SHELL_CFG_END\n");
}

TEST_F(SettingValueTest, StringsAreDecodedAndARefusedValueShowsTheErrorPage) {
  root.write("vorns_cfg.rc", "# SHELL_CFG_START\nS=\"old\"\n# SHELL_CFG_END\n");
  root.write("ok.html", "ok [@s@]");
  root.write("err.html", "err [@s@] @error_line0@ in @error_code0@");
  // Both URL encodings are undone before saving: %3A becomes a colon and the plus sign a blank.
  EXPECT_EQ(submit(setting("s", "STRING", "S", "", "RESTART", ""), "/set2?s=host%3A8080+x"), "ok [host:8080 x]");
  EXPECT_EQ(root.read("vorns_cfg.rc"), "# SHELL_CFG_START\nS=\"host:8080 x\"\n# SHELL_CFG_END\n");
  std::string page = submit(setting("s", "STRING", "S", "", "RESTART", ""), "/set2?s=%22%3Cb%3E");
  // The refused text is "<b> with its leading quote. The form shows it again with the markup
  // escaped, and these first 21 characters are exactly that part.
  EXPECT_EQ(page.substr(0, 21), "err [&quot;&lt;b&gt;]");
  EXPECT_NE(page.find("the value of S (s) may not hold a double quote"), std::string::npos) << page;
  EXPECT_NE(page.find(root.file("vorns_cfg.rc")), std::string::npos) << page;
  // Still the value of the first submission, so the refused one did not reach the file.
  EXPECT_EQ(root.read("vorns_cfg.rc"), "# SHELL_CFG_START\nS=\"host:8080 x\"\n# SHELL_CFG_END\n");
}

TEST_F(SettingValueTest, NumbersFromTheFormAndTheFile) {
  struct Case {
    const char* text;
    // Reading stops at the first character that does not belong to the number, so 7x gives 7 and x
    // gives 0. Numbers beyond the int range are held at its ends instead of wrapping round.
    int number;
  } cases[] = {{"12", 12}, {" -3", -3}, {"7x", 7}, {"x", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(vorn_cfg_number(c.text), c.number) << c.text;
  root.write("vorns_cfg.rc", "# SHELL_CFG_START\nK=\"-1\"\n# SHELL_CFG_END\n");
  root.write("t.html", "view @a@");
  root.write("storage.ini", namespaceBlock("/set", 0, "/set.cgi", setting("a", "UINT", "K", "0", "NONE", "")));
  vornNamespaceList list;
  vornStorage reader("storage.ini");
  reader.ReadNamespaces(list);
  vornMemoryFile page;
  // A plain view without a query, so nothing is submitted and the value comes from the file.
  ASSERT_EQ(list.Parse("/set.cgi", page), 0);
  EXPECT_STREQ(page.GetData(), "view -1");
  // The -1 from the file is kept as an unsigned number. The page shows it signed, while GetValue
  // returns 4294967295.
  EXPECT_EQ(static_cast<vornValueUint*>(list[0]->GetValues()[0])->GetValue(), 4294967295u);
}

// A refused value stops the whole form: no other setting reaches the file or the adapter, and each
// says on the page what became of it.
TEST_F(SettingValueTest, ARefusedValueLeavesFileAndAdapterAsTheyWere) {
  std::string before = "# SHELL_CFG_START\nK2=\"1\"\nN2=\"old\"\n# SHELL_CFG_END\n";
  std::string values = setting("k", "UINT", "K[N]", "0", "HOT", "Cfg\\A") + setting("n", "STRING", "N[N]", "", "RESTART", "");
  root.write("err.html", "err [@k_effect@] [@n_effect@] @error_line0@");
  root.write("ok.html", "ok [@k_effect@] [@n_effect@]");
  root.write("vorns_cfg.rc", before);
  // %24 is a dollar sign, so n is refused although k = 7 would be valid. Checking therefore has to
  // cover the whole form before the first setting is saved or sent.
  std::string page = submit(values, "/set2?k=7&n=a%24b");
  EXPECT_EQ(page, "err [not saved, as another setting was refused] [refused: the value of N2 (n) may not hold a double "
                  "quote, a backslash, a dollar sign, a backquote or a line break] the value of N2 (n) may not hold a "
                  "double quote, a backslash, a dollar sign, a backquote or a line break");
  EXPECT_EQ(root.read("vorns_cfg.rc"), before);
  EXPECT_TRUE(writes().empty());
  // Each setting tells what took effect: at once, after a restart, or left to the configuration library.
  EXPECT_EQ(submit(values, "/set2?k=7&n=new"), "ok [saved and in effect now] [saved; takes effect after a restart]");
  // Submitting the same values again changes nothing, and the final check on the writes shows that
  // the adapter did not get a second one.
  EXPECT_EQ(submit(values, "/set2?k=7&n=new"), "ok [unchanged] [unchanged]");
  cfg_lib_available = 1;
  EXPECT_EQ(submit(values, "/set2?k=8&n=newer"),
            "ok [saved; the configuration library applies it] [saved; the configuration library applies it]");
  cfg_lib_available = 0;
  std::string elsewhere =
      setting("k", "UINT", "K[N]", "0", "HOT", ":9:Cfg\\A") + setting("n", "STRING", "N[N]", "", "RESTART", "");
  // The form belongs to adapter 5, so the settings are stored for it. Only the immediate effect
  // fails, as the path names adapter 9, and the page says so.
  EXPECT_EQ(submit(elsewhere, "/set5?k=9&n=y"),  // the variable's adapter 9 is not there
            "ok [saved; takes effect after a restart, as the adapter did not take it now] [saved; takes effect after "
            "a restart]");
  // Of the submissions above only the first k = 7 reached the adapter: 8 was left to the
  // configuration library and 9 had no reachable adapter.
  EXPECT_EQ(writes(), (std::vector<std::string>{"Cfg\\A=7"}));
}

// What the form may submit: a whole decimal number of the LIMIT range (else 0 to 2147483647), a text
// of at most LIMIT characters. Anything else is refused with what is allowed, and nothing changes.
TEST_F(SettingValueTest, ValuesBeyondTheirLimitsAreRefused) {
  const std::string before = "# SHELL_CFG_START\nK2=\"5\"\nN2=\"old\"\nL2=\"3\"\n# SHELL_CFG_END\n";
  // Three kinds of limit: a range for k, a text length for n, and none for l, which then gets the
  // default range from 0 to 2147483647.
  std::string values = setting("k", "UINT", "K[N]", "0", "HOT", "Cfg\\A", "0-65535") +
                       setting("n", "STRING", "N[N]", "", "RESTART", "", "8") +
                       setting("l", "UINT", "L[N]", "0", "NONE", "");
  root.write("err.html", "err [@k_effect@] [@n_effect@] [@l_effect@] @error_line0@");
  root.write("ok.html", "ok [@k@] [@n@] [@l@]");
  const std::string k = "the value of K2 (k) must be a whole number from 0 to 65535";
  const std::string n = "the value of N2 (n) may hold at most 8 characters";
  const std::string l = "the value of L2 (l) must be a whole number from 0 to 2147483647";
  // Each query breaks the limit of just one setting and leaves the other two valid, so the error
  // line can only come from that one. %2B7 is a plus sign with a 7, which is refused as well: only
  // digits are taken.
  struct Case {
    std::string query;
    std::string refusal;  // the page's error line
  } refused[] = {
      {"k=-1&n=old&l=3", k},          {"k=65536&n=old&l=3", k},  {"k=abc&n=old&l=3", k},
      {"k=0x10&n=old&l=3", k},        {"k=&n=old&l=3", k},       {"k=1e3&n=old&l=3", k},
      {"k=7x&n=old&l=3", k},          {"k=%2B7&n=old&l=3", k},   {"k=99999999999&n=old&l=3", k},
      {"k=5&n=123456789&l=3", n},     {"k=5&n=old&l=-1", l},     {"k=5&n=old&l=2147483648", l},
      {"k=5&n=" + std::string(9000, 'x') + "&l=3", n},
  };
  for (const Case& c : refused) {
    root.write("vorns_cfg.rc", before);
    std::string page = submit(values, "/set2?" + c.query);
    EXPECT_EQ(page.substr(0, 4), "err ") << c.query.substr(0, 40);
    EXPECT_NE(page.find("refused: " + c.refusal + "]"), std::string::npos) << c.query.substr(0, 40) << page;
    // The template ends with the error line, so the end of the page must be the refusal and
    // nothing more.
    EXPECT_EQ(page.substr(page.size() - c.refusal.size()), c.refusal) << c.query.substr(0, 40);
    EXPECT_EQ(root.read("vorns_cfg.rc"), before) << c.query.substr(0, 40);
  }
  // Checked after the whole loop: k was valid and hot in several queries, yet no refused form may
  // have sent it.
  EXPECT_TRUE(writes().empty());
  // The ends of each range, and blanks around a number, are taken.
  root.write("vorns_cfg.rc", before);
  EXPECT_EQ(submit(values, "/set2?k=65535&n=12345678&l=2147483647"), "ok [65535] [12345678] [2147483647]");
  EXPECT_EQ(root.read("vorns_cfg.rc"),
            "# SHELL_CFG_START\nK2=\"65535\"\nN2=\"12345678\"\nL2=\"2147483647\"\n# SHELL_CFG_END\n");
  // The plus signs decode to blanks, so the value of k is " 0 ", which is accepted as 0. An empty
  // text is within the limit for n, whereas an empty number was refused above.
  EXPECT_EQ(submit(values, "/set2?k=+0+&n=&l=0"), "ok [0] [] [0]");
  // Only k is a HOT setting. The changes to n and l go to the file alone.
  EXPECT_EQ(writes(), (std::vector<std::string>{"Cfg\\A=65535", "Cfg\\A=0"}));
}

TEST_F(SettingValueTest, LimitsAndAdapterKindsThatStorageIniMayNotHoldFailTheFile) {
  struct Case {
    // A range needs two plain numbers in rising order, with the upper one at most 2147483647. The
    // adapter kind must be exactly VIRTUAL: lower case and a trailing blank are both refused.
    std::string limit, adapter;
  } cases[] = {{"1", ""},    {"a-b", ""},     {"5-1", ""},     {"-1-3", ""}, {"0-2147483648", ""},
               {"", "CARD"}, {"", "virtual"}, {"", "VIRTUAL "}};
  for (const Case& c : cases) {
    root.write("storage.ini",
               namespaceBlock("/set", 5, "/set.cgi", setting("a", "UINT", "K", "0", "NONE", "", c.limit, c.adapter)));
    std::string refusal = c.adapter.empty() ? "LIMIT=" + c.limit + " of a" : "ADAPTER=" + c.adapter + " of a";
    // A new list and reader for each case, so that a file that failed leaves nothing behind for
    // the next one.
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    try {
      reader.ReadNamespaces(list);
      // ADD_FAILURE notes the failure and goes on with the next case, where FAIL would leave the
      // test.
      ADD_FAILURE() << refusal;
    } catch (vornException& failure) {
      EXPECT_EQ(failure.GetType(), vornExcBadArguments) << refusal;
      EXPECT_EQ(std::string(failure.GetInfo()), refusal);
    }
  }
  // For a STRING the limit is a single length, so a text that is no number is refused there too.
  root.write("storage.ini", namespaceBlock("/set", 5, "/set.cgi", setting("s", "STRING", "S", "", "NONE", "", "x")));
  vornNamespaceList list;
  vornStorage reader("storage.ini");
  EXPECT_THROW(reader.ReadNamespaces(list), vornException);
}

// A form for an adapter that is not there (the page of instance 4, of instance 0) changes nothing.
TEST_F(SettingValueTest, SettingsOfAnAdapterThatIsNotThereAreRefused) {
  // K4 is already in the file, but that does not make adapter 4 present: the refusal depends on
  // the adapter answering and not on stored settings.
  const std::string before = "# SHELL_CFG_START\nK4=\"1\"\n# SHELL_CFG_END\n";
  std::string values =
      setting("k", "UINT", "K[N]", "0", "HOT", "Cfg\\A") + setting("n", "STRING", "N[N]", "", "RESTART", "");
  root.write("err.html", "err [@k_effect@] [@n_effect@] @error_line0@");
  for (int adapter : {4, 0}) {
    root.write("vorns_cfg.rc", before);
    std::string refusal = "adapter " + std::to_string(adapter) +
                          " does not answer (No such device): settings are kept only for an adapter that is there";
    // For instance 0 the path carries no number at all, as "/set" stands for it.
    EXPECT_EQ(submit(values, "/set" + std::string(adapter == 0 ? "" : "4") + "?k=1&n=x"),
              "err [refused: " + refusal + "] [refused: " + refusal + "] " + refusal);
    EXPECT_EQ(root.read("vorns_cfg.rc"), before);
  }
  EXPECT_TRUE(writes().empty());
}

namespace {

// Adapter 2 is a card, whose tree lists no member adapters; adapter 3 leaves that question
// unanswered; adapter 5 is a virtual adapter.
std::vector<IdiBytes> cardAndVirtualAdapter(int adapter, const IdiBytes& request) {
  if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
  std::string path = FakeIdi::path_of(request);
  // The card answers this question with an error code, which differs from silence: it is there but
  // has no member adapters.
  if (path == "Cfg\\Adapters\\Count" && adapter == 2) return {FakeIdi::return_code(2)};
  // An empty list of answers means that nothing is sent back, so the request runs into its time
  // limit.
  if (path == "Cfg\\Adapters\\Count" && adapter == 3) return {};
  // Other reads get the value 2. For adapter 5 this is also the answer to the member count and
  // makes it a virtual adapter.
  IdiBytes e = FakeIdi::element(path, MIF_UINT, 1, 4, {2, 0, 0, 0});
  e.push_back(0);
  return {FakeIdi::return_code(0xFF), FakeIdi::indication(e)};
}

}  // namespace

// A virtual adapter's settings (ADAPTER=VIRTUAL) are kept only for an adapter whose tree lists member
// adapters: a card, which answers too, is refused and nothing changes; an adapter that does not
// answer the question in time is said not to answer.
TEST_F(SettingValueTest, AVirtualAdaptersSettingsAreRefusedForACard) {
  // The old adapter must be gone before the new one starts in the same directory. Assigning alone
  // would create the new one first and destroy the old one afterwards.
  idi.reset();
  idi = std::make_unique<FakeIdi>(root.path(), std::set<int>{2, 3, 5}, cardAndVirtualAdapter);
  // Adapter 3 never answers the question, so the shorter limit keeps the wait in this test small.
  setenv("VORN_IDI_ANSWER_SECONDS", "1", 1);
  const std::string before = "# SHELL_CFG_START\nK2=\"1\"\n# SHELL_CFG_END\n";
  std::string values = setting("k", "UINT", "K[N]", "0", "HOT", "Cfg\\A", "", "VIRTUAL") +
                       setting("n", "STRING", "N[N]", "", "RESTART", "", "", "VIRTUAL");
  root.write("err.html", "err [@k_effect@] [@n_effect@] @error_line0@");
  root.write("ok.html", "ok [@k_effect@] [@n_effect@]");
  struct Case {
    int adapter;
    std::string refusal;
  } refused[] = {
      {2,
       "adapter 2 is not a virtual adapter (its management tree lists no member adapters): settings of a "
       "virtual adapter are kept only for a virtual adapter"},
      {3, "adapter 3 does not answer (Connection timed out): settings are kept only for an adapter that is there"},
  };
  for (const Case& c : refused) {
    root.write("vorns_cfg.rc", before);
    // The two settings carry the same refusal, since it concerns the adapter and not a single
    // value, and the error line repeats it once more.
    EXPECT_EQ(submit(values, "/set" + std::to_string(c.adapter) + "?k=7&n=x"),
              "err [refused: " + c.refusal + "] [refused: " + c.refusal + "] " + c.refusal);
    EXPECT_EQ(root.read("vorns_cfg.rc"), before);
  }
  EXPECT_TRUE(writes().empty());
  root.write("vorns_cfg.rc", before);
  EXPECT_EQ(submit(values, "/set5?k=7&n=x"), "ok [saved and in effect now] [saved; takes effect after a restart]");
  // K2 of the card stays as it was, and the keys of adapter 5 are added behind it in the order of
  // the form.
  EXPECT_EQ(root.read("vorns_cfg.rc"), "# SHELL_CFG_START\nK2=\"1\"\nK5=\"7\"\nN5=\"x\"\n# SHELL_CFG_END\n");
  EXPECT_EQ(writes(), (std::vector<std::string>{"Cfg\\A=7"}));
  // Settings that name no kind of adapter are kept for any adapter that answers.
  EXPECT_EQ(submit(setting("k", "UINT", "K[N]", "0", "NONE", ""), "/set2?k=8"), "ok [saved] [@n_effect@]");
}
