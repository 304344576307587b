// plimo2's command line against the exchange: the profile, the controller checks, usage errors
// and their result codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include <vorn/capi_exchange.h>

#include "plimo2_process.h"

namespace {

using plimo2_test::run_plimo2;

// The opening lines of a run that finds its device. Tests that compare a prefix or the whole
// output add their text to it; missing_device spells out its own, because there the line about the
// API is a different one.
const std::string banner = "PLIMO2 for Linux, Build  \n\nCommon-ISDN-API 2.0\n";

// Gives each test its own temporary directory and its own running exchange, so a profile set with
// command() in one test does not reach the next.
class plimo2_command_line : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = plimo2_test::make_temp_dir("plimo2_cli");
    exchange = std::make_unique<vorn_capi::capi_exchange>(dir);
    std::string error;
    ASSERT_TRUE(exchange->start(&error)) << error;
  }
  // The exchange was given this directory, so it ends before the directory goes. rmdir removes
  // only an empty directory: run() has already unlinked the .stdin, .stdout and .stderr files it
  // made there, and a test that adds files must remove them itself.
  void TearDown() override {
    exchange.reset();
    rmdir(dir.c_str());
  }
  // Runs plimo2 to its end in the test's directory, with the fixture's exchange as its device and
  // empty standard input.
  plimo2_test::run_result run(const std::vector<std::string>& args) { return run_plimo2(args, dir, exchange->device_path()); }
  std::string dir;
  std::unique_ptr<vorn_capi::capi_exchange> exchange;
};

// rfind with position 0 can match only at the start, so the first check demands that the output
// begins with the banner and the usage text, while the second looks for lines further down.
TEST_F(plimo2_command_line, without_arguments_prints_usage) {
  auto r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(banner + "Usage:\n  plimo2 <options> -serve - start file server\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  del #:mask\n  off\n"), std::string::npos);
}

// The b2 value 0x103 has bits 0, 1 and 8 set, and the three [X] lines checked below for B2 belong
// to these bits. Global options and B3 are not set here, so their values are what the exchange
// offers by itself. Standard error is compared whole, which fixes the order of the calls: profile,
// register, listen, release.
TEST_F(plimo2_command_line, controller_query_prints_profile_registers_and_listens) {
  exchange->command("profile controllers=2 bchannels=30 b2=0x103");
  auto r = run({"-V", "-C", "-num"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nInstalled controllers: 2\nController Number:     1\nNumber of B-Channels:  30\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nGlobal Options: 00000001\n  [X] Internal controller\n  [ ] External equipment\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nB2 Protocol Options: 00000103\n  [X] ISO 7776 (X.75 SLP), always set\n  [X] Transparent\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  [X] ISO 7776 (X.75 SLP) modified supporting V.42 bis compression\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nB3 Protocol Options: 00000007\n  [X] Transparent, always set\n"), std::string::npos);
  EXPECT_EQ(r.err,
            "CAPI_GET_PROFILE\nCAPI_GET_PROFILE\nCAPI_REGISTER\n"
            "CAPI_PUT_MESSAGE: LISTEN_R (0) \nCAPI_GET_MESSAGE: LISTEN_R ACK (0) \nCAPI_RELEASE\n");
}

// Each row takes away one thing plimo2 needs. For example, b3=0x5 has bits 0 and 2 but lacks bit
// 1, and b1=0x3 lacks the bit that -a8 asks for. A row also names again the value that the row
// before it spoiled, so that just one requirement is missing at a time.
TEST_F(plimo2_command_line, controller_and_profile_failures) {
  struct {
    const char* what;
    const char* profile;
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {"wrong controller", "profile controllers=1 b3=7", {"-c2", "-num"}, "Wrong Controller\n"},
      {"no controllers", "profile controllers=0", {"-num"}, "No ISDN-Controllers installed\n"},
      {"no T.90NL", "profile controllers=1 b3=0x5", {"-num"}, "Profile does not meet PLIMO requirements\n"},
      {"no internal controller", "profile global=0 b3=7", {"-num"}, "Profile does not meet PLIMO requirements\n"},
      {"no modem",
       "profile global=1 b1=0x3 b3=7",
       {"-a8", "-num"},
       "Profile does not meet PLIMO requirements:\n  protocol 'Modem synchronous operation with HDLC framing' not supported\n"},
  };
  for (auto& c : cases) {
    ASSERT_EQ(exchange->command(c.profile), "ok");
    auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.what << "\n" << r.out;
  }
  // 0x203 is the refused 0x3 with bit 9 (0x200) added. The same -a8 now passes, which shows that
  // this bit alone made the difference.
  exchange->command("profile b1=0x203");
  auto r = run({"-a8", "-num"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Use '1200 Bps Analog modem with HDLC framing/X.75/ISO8208' Protocol\n"), std::string::npos);
}

// The exchange is running, but CAPI20_DEVICE names a path that does not exist. The text after the
// colon on standard error is the system's message for that failed open.
TEST_F(plimo2_command_line, missing_device) {
  auto r = run_plimo2({"-num"}, dir, dir + "/nothing");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "PLIMO2 for Linux, Build  \n\nCommon-ISDN-API not installed !\n");
  EXPECT_NE(r.err.find("open of CAPI device: No such file or directory"), std::string::npos) << r.err;
}

// The long values sit just past their limits: 52 digits where 51 are allowed and 22 where 21 are
// allowed. A path of 50 characters is already refused, and the run after the table shows that 49
// pass.
TEST_F(plimo2_command_line, usage_errors_end_with_code_one) {
  std::string long_path(50, 'p'), long_number(52, '1'), long_oad(22, '2');
  struct {
    std::vector<std::string> args;
    const char* printed;
    bool with_usage;
  } cases[] = {
      {{"-dir", "-send"}, "Multiple commands not supported\n", true},
      {{"-n1:a", "-n2:b", "-dir"}, "Only one ISDN address allowed\n", true},
      {{"-dir", "-n1:" + long_path}, "Maximum length of filenames is 50 characters!\n", true},
      {{"-dir", "-n" + long_number + ":x"}, "Maximum length of ISDN-No is 51 characters!\n", true},
      {{"-num", "-o" + long_oad}, "Maximum length of originating address and subaddress is 21 characters!\n", true},
      {{"-num", "-o1*" + long_oad}, "Maximum length of originating address and subaddress is 21 characters!\n", true},
      {{"-num", "-q"}, "Usage:\n", true},
      {{"-p128"}, "Usage:\n", true},
      {{"-serve", "-n1:x"}, "Usage:\n", true},
      {{"-num", "-n1:x", "-serve"}, "Multiple commands not supported\n", true},
      {{"-send", "-n1:x"}, "Usage:\n", true},
      {{"-bat", "-n1:x"}, "Usage:\n", true},
  };
  for (auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args.back();
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Usage:\n") != std::string::npos, c.with_usage) << c.printed;
  }
  // No server listens on this exchange, so the run cannot succeed. It is enough that the result is
  // something other than 1, the code for a usage error.
  auto r = run({"-dir", "-n1:" + std::string(49, 'p'), "-p50"});
  EXPECT_NE(r.status, 1) << "49 characters fit";
}

// The output is compared whole, so the messages must come in this order with nothing between them.
// Values are shown as plimo2 took them: -r72 becomes 7200, and the ten digits of -m are printed as
// a group of eight and the remaining two.
TEST_F(plimo2_command_line, option_messages) {
  auto r = run({"-p1000", "-c1", "-s7", "-l3", "-r72", "-t5", "-i", "-b31", "-m1010101011", "-v5", "-o123*45", "-num"});
  EXPECT_EQ(r.status, 0) << r.out;
  const char* expected =
      "packet size = 1000\nController changed to 1\r\nCIP changed to 7\r\nB-channel/line number 3\r\n"
      "data rate changed to 7200\nD-Channel X.25 TEI changed to 5\nB2-Protocol changed to SDLC\n"
      "Permanent Connection on Channels 10101010 11\nuse X.25 PVC 5\nOAD = 123, OSA = 45\n";
  EXPECT_EQ(r.out, banner + expected);
  // A rate of 100 is not taken as it stands but answered with 56000, and the run still ends with
  // 0.
  r = run({"-r100", "-b3", "-num"});
  EXPECT_NE(r.out.find("data rate changed to 56000\nPermanent Connection on Channel 3\n"), std::string::npos) << r.out;
}

}  // namespace
