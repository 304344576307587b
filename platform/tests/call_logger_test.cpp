// Call log records of finished calls, in the form the call log page and the call statistics read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "call_log.h"
#include "call_statistics.h"
#include "host/call_logger.h"

namespace {

using vsim::line::call_record;

// 2026-12-17 14:00:00 UTC
constexpr int64_t kSetup = 1797516000;

// Gives each test a fresh log directory, named after the process id and removed again afterwards.
// The zone is set to UTC because the records hold local time, and the expected texts would
// otherwise depend on the machine.
class CallLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir = std::filesystem::temp_directory_path() / ("call_log_" + std::to_string(getpid()));
  // The comma operator creates the directory before the path is formed. `dir` has to stay declared
  // above `path`, since members are initialised in the order of their declaration.
  std::string path = (std::filesystem::create_directories(dir), dir + "/calls.log");

  std::string file_text() {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// A finished call on card 1, channel 2. It connects 2 s after its setup and ends `seconds` after
// that, so a record that counted from the setup would be 2 s too long: 3723 has to be logged as
// 01:02:03. The connect time is filled in for unconnected calls too; only `connected` tells them
// apart.
call_record call(bool outgoing, bool connected, int64_t seconds, uint8_t cause = 0x10) {
  call_record r;
  r.card = 1;
  r.channel = 2;
  r.outgoing = outgoing;
  r.calling = "5551001";
  r.called = "5552000";
  r.bc_or_service = 0x08;
  r.cause = cause;
  r.connected = connected;
  r.setup_time = kSetup;
  r.connect_time = kSetup + 2;
  r.end_time = kSetup + 2 + seconds;
  return r;
}

// Compares whole lines, so a field that moves or a missing comma fails. The other party's number
// comes first: the called one for OUT, the calling one for IN. With an empty service the name
// comes from the bearer, 0x08 giving HDLC and 0x10 Transparent. Modem speeds given as "14400/9600"
// are written as 9600, then 14400 two fields on. A fax record leaves those five modem positions
// empty and puts its speed and quoted station id behind them.
TEST_F(CallLog, RecordsOfEachKindOfCall) {
  struct Case {
    const char* name;
    call_record call;
    vsim::CallService service;
    const char* record;
  };
  call_record failed = call(true, false, 0, 0x11);
  failed.channel = 0;
  call_record voice = call(false, true, 59);
  voice.bc_or_service = 0x10;
  for (const Case& c : {
           Case{"outgoing data call", call(true, true, 3723), {"HDLC/X.75", "", ""},
                "OUT,Thu Dec 17 14:00:00 2026,01:02:03,5552000,5551001,HDLC/X.75,0x10,1,2,\n"},
           Case{"incoming call, numbers the other way round", call(false, true, 61), {"HDLC", "", ""},
                "IN,Thu Dec 17 14:00:00 2026,00:01:01,5551001,5552000,HDLC,0x10,1,2,\n"},
           Case{"failed call", failed, {}, "OUT,Thu Dec 17 14:00:00 2026,00:00:00,5552000,5551001,HDLC,0x11,1,0,\n"},
           Case{"voice call named by its bearer", voice, {},
                "IN,Thu Dec 17 14:00:00 2026,00:00:59,5551001,5552000,Transparent,0x10,1,2,\n"},
           Case{"modem call with its speeds", call(true, true, 5), {"Modem/V.42", "14400/9600", ""},
                "OUT,Thu Dec 17 14:00:00 2026,00:00:05,5552000,5551001,Modem/V.42,0x10,1,2,9600,,14400,,\n"},
           Case{"fax call", call(false, true, 5), {"Fax/T.30", "", "9600", "SENDER 1"},
                "IN,Thu Dec 17 14:00:00 2026,00:00:05,5551001,5552000,Fax/T.30,0x10,1,2,,,,,,9600,,,'SENDER 1',,\n"},
           Case{"fax call without a station id", call(false, true, 5), {"Fax/T.30", "", "9600"},
                "IN,Thu Dec 17 14:00:00 2026,00:00:05,5551001,5552000,Fax/T.30,0x10,1,2,,,,,,9600,,,'',,\n"},
       })
    EXPECT_EQ(vsim::call_log_record(c.call, c.service), c.record) << c.name;
}

// The records as the web server's call log page and call statistics read them.
TEST_F(CallLog, ThePagesOfTheCallLogReadEveryKindOfRecord) {
  struct Case {
    call_record call;
    vsim::CallService service;
    const char* features;
    unsigned direction;  // 0 incoming, 1 outgoing
    const char* features1 = " ";
  };
  // A call that failed before it had a channel, hence channel 0 in its record.
  call_record failed = call(true, false, 0, 0x11);
  failed.channel = 0;
  for (const Case& c : {Case{call(true, true, 3723), {"HDLC/X.75", "", ""}, " ", 1},
                        Case{failed, {}, " ", 1},
                        Case{call(true, true, 5), {"Modem/V.42", "14400/9600", ""}, "Rx:9600/0 Tx:14400/0", 1},
                        Case{call(false, true, 5), {"Fax/T.30", "", "9600"}, "Speed: 9600/0", 0},
                        Case{call(false, true, 5), {"Fax/T.30", "", "9600", "SENDER 1"}, "Speed: 9600/0", 0,
                             " Station Id: 'SENDER 1'"}}) {
    std::string record = vsim::call_log_record(c.call, c.service);
    std::string script;
    const char* cursor = record.c_str();
    // The reader has to take exactly one record and leave the cursor at the terminating NUL; a
    // field too many or too few in the record would show here.
    ASSERT_EQ(extract_call_log_info(&cursor, script), 1) << record;
    EXPECT_EQ(*cursor, '\0') << record;
    EXPECT_NE(script.find(std::string("info[i].features = \"") + c.features + "\""), std::string::npos) << script;
    EXPECT_NE(script.find(std::string("info[i].features1 = \"") + c.features1 + "\""), std::string::npos) << script;
    EXPECT_NE(script.find("info[i].time = \"Thu Dec 17 14:00:00 2026\""), std::string::npos) << script;

    // A new object for each record, so that the counters expected below are 1 whatever the earlier
    // cases added.
    auto statistics = std::make_unique<_vorn_log_statistics>();
    // The statistics get the line without its newline, and in a string of its own because they
    // take a writable pointer.
    std::string text = record.substr(0, record.size() - 1);
    update_record_statistics(text.data(), statistics.get());
    EXPECT_EQ(statistics->skipped, 0u) << record;
    EXPECT_EQ(statistics->directions[c.direction], 1u) << record;
    // The hour slot comes from the time text in the record, 14:00:00.
    EXPECT_EQ(statistics->hours[14], 1u) << record;
  }
}

// A comma inside a number would shift all fields behind it, and a newline would end the record
// early. Both become blanks, so "555,1\n" is logged as "555 1 " with its length kept.
TEST_F(CallLog, FieldsNeverHoldTheSeparator) {
  call_record c = call(false, true, 1);
  c.calling = "555,1\n";
  EXPECT_EQ(vsim::call_log_record(c, {"HDLC", "", ""}),
            "IN,Thu Dec 17 14:00:00 2026,00:00:01,555 1 ,5552000,HDLC,0x10,1,2,\n");
}

TEST_F(CallLog, StartTimeIsInTheCtimeFormOfLocalTime) {
  // A single-digit day gets a blank before it, as ctime writes it.
  call_record c = call(true, true, 1);
  c.setup_time = 1796126400;  // 2026-12-01 12:00:00 UTC
  std::string record = vsim::call_log_record(c, {"HDLC", "", ""});
  // The time is the field behind the first comma, 24 characters long: what ctime writes, less its
  // newline. That is why the comparison below adds one.
  std::string time = record.substr(record.find(',') + 1, 24);
  std::time_t when = c.setup_time;
  std::string ctime_text = std::ctime(&when);
  EXPECT_EQ(time + "\n", ctime_text);
  EXPECT_EQ(time, "Tue Dec  1 12:00:00 2026");
}

// The service shown on the channel belongs to the one call that ends next. The first record
// therefore reads HDLC/X.75, while the second falls back to HDLC from its bearer.
TEST_F(CallLog, LoggerAppendsOneRecordPerFinishedCallBehindAHeader) {
  vsim::CallLogger logger(path);
  logger.channel_changed({1, 2, "Offered", "HDLC", "X.75", "Transparent", "5552000", "5551001", "", ""});
  logger.channel_changed({1, 2, "Connected-Out", "HDLC", "X.75", "Transparent", "5552000", "5551001", "", ""});
  logger.call_finished(call(true, true, 10));
  // A later call on the channel that never connects keeps nothing of the first.
  logger.call_finished(call(true, false, 0, 0x11));
  // A second logger on the same file stands for a restart of the host: it has to append without a
  // second header, so one header and three records make the four lines.
  vsim::CallLogger again(path);
  again.call_finished(call(false, false, 0, 0x15));
  std::istringstream lines(file_text());
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);)
    read.push_back(line);
  ASSERT_EQ(read.size(), 4u) << file_text();
  EXPECT_EQ(read[0][0], '#');
  EXPECT_EQ(read[1], "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,HDLC/X.75,0x10,1,2,");
  EXPECT_EQ(read[2], "OUT,Thu Dec 17 14:00:00 2026,00:00:00,5552000,5551001,HDLC,0x11,1,2,");
  EXPECT_EQ(read[3], "IN,Thu Dec 17 14:00:00 2026,00:00:00,5551001,5552000,HDLC,0x15,1,2,");
}

// The views of a channel as the line shows them through a call; the data connection cleared
// before the call ends shows the channel again without its speeds.
TEST_F(CallLog, ARecordKeepsWhatTheDataConnectionShowed) {
  using vsim::line::channel_view;
  struct Case {
    const char* name;
    std::vector<channel_view> views;
    const char* record;
    const char* next;  // the channel's next call, which shows no speeds
  };
  const channel_view modem_up{1, 2, "Connected-Out", "Modem", "V.42", "Transparent", "5552000", "5551001", "", ""};
  // Takes the view by value, so the speeds and station are set on a copy and the shared `modem_up`
  // and `fax_up` stay without them.
  auto with = [](channel_view v, const char* modem, const char* fax = "", const char* station = "") {
    v.modem = modem;
    v.fax = fax;
    v.fax_station = station;
    return v;
  };
  // For fax the protocol stands in layer 3 and layer 2 is Transparent, the other way round from
  // the modem view; the record still has to name it, as Fax/T.30.
  channel_view fax_up = modem_up;
  fax_up.framing = "Fax";
  fax_up.layer2 = "Transparent";
  fax_up.layer3 = "T.30";
  // The last view of each call has blank speeds, which must not wipe what was shown before. A
  // single speed such as "64000" fills both directions; of "2400" and then "14400/9600" the later
  // one is logged.
  for (const Case& c : {
           Case{"modem speeds, then the connection cleared",
                {with(modem_up, ""), with(modem_up, "64000"), with(modem_up, "")},
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Modem/V.42,0x10,1,2,64000,,64000,,",
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Modem/V.42,0x10,1,2,,,,,"},
           Case{"two speeds, the latest kept",
                {with(modem_up, "2400"), with(modem_up, "14400/9600"), with(modem_up, "")},
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Modem/V.42,0x10,1,2,9600,,14400,,",
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Modem/V.42,0x10,1,2,,,,,"},
           Case{"fax speed and station, then the connection cleared",
                {with(fax_up, ""), with(fax_up, "", "14400", "RECEIVER 2"), with(fax_up, "")},
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Fax/T.30,0x10,1,2,,,,,,14400,,,'RECEIVER 2',,",
                "OUT,Thu Dec 17 14:00:00 2026,00:00:10,5552000,5551001,Fax/T.30,0x10,1,2,,,,,,,,,'',,"},
       }) {
    std::filesystem::remove(path);
    vsim::CallLogger logger(path);
    for (const channel_view& v : c.views)
      logger.channel_changed(v);
    // The channel goes idle, with all its texts empty, before the call is reported finished. The
    // logger must have kept the service and speeds from the earlier views until then.
    logger.channel_changed({1, 2, "Idle", "", "", "", "", "", "", ""});
    logger.call_finished(call(true, true, 10));
    // The channel's next call keeps nothing of this one's.
    logger.channel_changed(with(c.views.front(), ""));
    logger.call_finished(call(true, true, 10));
    std::istringstream lines(file_text());
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);)
      read.push_back(line);
    ASSERT_EQ(read.size(), 3u) << c.name << "\n" << file_text();
    EXPECT_EQ(read[1], c.record) << c.name;
    EXPECT_EQ(read[2], c.next) << c.name;
  }
}

// The parent directory does not exist, so the log cannot be opened. Reporting a call must neither
// throw nor create the directory.
TEST_F(CallLog, ALogThatCannotBeWrittenLosesTheRecordOnly) {
  vsim::CallLogger logger(dir + "/missing/calls.log");
  logger.call_finished(call(true, true, 1));
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
}

}  // namespace
