// Counting call log records: the time and duration fields, call types, duration bins and the
// adapter load estimate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "call_statistics.h"
#include "trace_page_fixture.h"

namespace {

// Tests read local times in a zone with clock changes, as the call logger writes them.
class ZoneTest : public ::testing::Test {
 protected:
  // Saves the zone of the process and replaces it. The old value is copied into a string because
  // the pointer from getenv may not outlive the setenv call, and tzset is needed for the C library
  // to take up the new zone.
  ZoneTest() {
    const char* old = getenv("TZ");
    if (old != nullptr) previous = old;
    hadZone = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  // A zone that was unset before is unset again instead of being set to an empty text, which the C
  // library would treat differently.
  ~ZoneTest() override {
    if (hadZone)
      setenv("TZ", previous.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Builds the expected time with mktime in the test zone, so it may be called only while the
  // fixture is alive. The -1 in tm_isdst leaves it to the library to find out whether summer time
  // applies on that date.
  static long expected(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
  }
  std::string previous;
  bool hadZone;
};

using CallTime = ZoneTest;

// The broken-down time must come back normalised, not as it was written: 02:30 on 30 March does
// not exist in this zone and becomes hour 3, and 29 February 2025 becomes 1 March.
TEST_F(CallTime, ReadsTheCtimeForm) {
  struct Case {
    const char* text;
    int weekday, day, hour;
    long when;
  } cases[] = {
      {"Mon Mar  3 10:00:05 2025", 1, 3, 10, expected(2025, 3, 3, 10, 0, 5)},
      {"Sun Mar 30 02:30:00 2025", 0, 30, 3, expected(2025, 3, 30, 2, 30, 0)},  // in the spring gap
      {"Wed Dec 31 23:59:59 2025", 3, 31, 23, expected(2025, 12, 31, 23, 59, 59)},
      {"Sat Feb 29 12:00:00 2025", 6, 1, 12, expected(2025, 3, 1, 12, 0, 0)},  // normalised by mktime
      {"Fri Jul  4 00:00:00 2025", 5, 4, 0, expected(2025, 7, 4, 0, 0, 0)},
  };
  vornDayCache cache = {};
  for (const Case& c : cases) {
    // Each text is read three times: without a cache, with a cache that may still hold the day of
    // the previous case, and once more when the cache can already know this day. The results must
    // not differ.
    for (vornDayCache* with : {static_cast<vornDayCache*>(nullptr), &cache, &cache}) {
      struct tm t;
      long when = 0;
      ASSERT_TRUE(read_call_time(c.text, &t, &when, with)) << c.text;
      EXPECT_EQ(when, c.when) << c.text;
      EXPECT_EQ(t.tm_wday, c.weekday) << c.text;
      EXPECT_EQ(t.tm_mday, c.day) << c.text;
      EXPECT_EQ(t.tm_hour, c.hour) << c.text;
    }
  }
}

// The two entry points are held to the same rules: read_call_time returns false, and string2time
// throws with the unread rest of the text as its info.
TEST_F(CallTime, MalformedTimesFailWithTheTextFromWhereReadingStopped) {
  struct Case {
    const char* text;
    // The rest begins at the part that failed, with the separator in front of it where that was
    // not yet taken. Hour 24 leaves " 24:00:05 2025", minute 60 leaves ":60:05 2025", and a text
    // that ends too early leaves an empty rest.
    const char* rest;
  } cases[] = {
      {"Xyz Mar  3 10:00:05 2025", "Xyz Mar  3 10:00:05 2025"},
      {"Mon Mrz  3 10:00:05 2025", "Mrz  3 10:00:05 2025"},
      {"Mon Mar 32 10:00:05 2025", "32 10:00:05 2025"},
      {"Mon Mar  0 10:00:05 2025", " 0 10:00:05 2025"},
      {"Mon Mar  3 24:00:05 2025", " 24:00:05 2025"},
      {"Mon Mar  3 10:60:05 2025", ":60:05 2025"},
      {"Mon Mar  3 10:00:60 2025", ":60 2025"},
      {"Mon Mar  3 10:00:05 1899", " 1899"},
      {"Mon Mar  3 10:00:05", ""},
      {"Mon", ""},
  };
  for (const Case& c : cases) {
    // string2time takes a writable pointer, so the literal is copied first.
    std::string text = c.text;
    struct tm t;
    long when;
    EXPECT_FALSE(read_call_time(text.c_str(), &t, &when, nullptr)) << c.text;
    vornException e = thrown([&] { string2time(text.data(), &t, &when); });
    EXPECT_EQ(e.GetType(), vornExcHtmlKeyNotFound) << c.text;
    EXPECT_STREQ(e.GetInfo(), c.rest) << c.text;
  }
  // Beyond 32-bit time the adapter windows cannot hold it.
  struct tm t;
  long when;
  EXPECT_FALSE(read_call_time("Mon Mar  3 10:00:05 2100", &t, &when, nullptr));
}

// Hours are not limited to a day: 26:00:01 is 26 * 3600 + 1 = 93601 seconds. Blank padding is
// accepted, as in " 1: 2: 3" for 3723. A missing part, a negative hour or a number too large gives
// -1, which keeps failure apart from a real duration of 0.
TEST(CallDuration, ReadsHoursMinutesAndSeconds) {
  struct Case {
    const char* text;
    long seconds;
  } cases[] = {{"00:05:00", 300}, {" 1: 2: 3", 3723}, {"26:00:01", 93601}, {"00:00:00", 0},
               {"12:30", -1},     {"", -1},           {"-1:00:00", -1},    {"99999999999:00:00", -1}};
  for (const Case& c : cases) EXPECT_EQ(get_call_duration(c.text), c.seconds) << c.text;
}

// make_unique value-initialises the struct, so that plain counters start at 0, as the counts
// expected below require.
std::unique_ptr<_vorn_log_statistics> empty() { return std::make_unique<_vorn_log_statistics>(); }

// The order of the rules decides: "Modem V.110" is a Modem, although "V.110 sync" alone gives
// V.110. An empty service is not an error but counts as "Other ?".
TEST(CallTypes, FirstMatchingRuleNamesTheType) {
  auto s = empty();
  struct Case {
    const char* service;
    const char* name;
  } cases[] = {{"G3 Fax class 2", "Fax"}, {"Modem V.110", "Modem"}, {"", "Other ?"},
               {"X.75 ISO 8208", "ISO8208"}, {"HDLC", "Digital"}, {"Transparent", "Voice"},
               {"V.120", "V.120"}, {"T.70 NL", "T.70"}, {"PIAFS 64k", "PIAFS"}, {"V.110 sync", "V.110"}};
  for (const Case& c : cases) {
    int index = update_call_types(s.get(), c.service);
    ASSERT_GE(index, 0) << c.service;
    EXPECT_STREQ(s->call_type_names[index], c.name) << c.service;
  }
  // A known type gets its old index back. The ten cases produced ten different names, which fill
  // indexes 0 to 9, so Fax is still at 0 and the name at index 10 is empty.
  EXPECT_EQ(update_call_types(s.get(), "Fax"), 0);
  EXPECT_STREQ(s->call_type_names[10], "");
}

// A value equal to a bound stays in the lower bin: 300 seconds goes to bin 0 and 301 to bin 1.
// Whatever lies above 86400, a full day, falls into the last bin.
TEST(DurationBins, UpperBoundsAreInclusive) {
  auto s = empty();
  const unsigned long seconds[] = {1, 300, 301, 1800, 3600, 7200, 14400, 28800, 43200, 64800, 86400, 86401};
  for (unsigned long d : seconds) update_call_duration_chart(s.get(), d);
  const uint32_t bins[10] = {2, 2, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 10; i++) EXPECT_EQ(s->durations[i], bins[i]) << i;
}

// Feeds single log records to the statistics in the fixed time zone. The counters add up over the
// calls of one test, so the order of the records matters, above all for the adapter load.
class Records : public ZoneTest {
 protected:
  // The record is taken by value because the statistics function gets a pointer to writable text.
  void count(std::string record) { update_record_statistics(record.data(), s.get()); }
  // A call: direction, start, duration, service, adapter and channel.
  void call(const char* direction, const char* start, const char* duration, const char* service = "Transparent",
            const char* adapter = "1", const char* channel = "1") {
    // The service is field 6, the adapter field 8 and the channel field 9. The closing comma is
    // needed, since a channel without one does not count.
    count(std::string(direction) + "," + start + "," + duration + ",0301,4711," + service + ",x," + adapter + "," +
          channel + ",");
  }
  // Adapters are numbered from 1 in the log and stored from index 0.
  const _vorn_estimated_adapter_load& adapter(int number) { return s->adapters[number - 1]; }
  // The index of a 30 second slot, counted from midnight and rounded down: 10:00:30 is 36030
  // seconds, which is slot 1201.
  int slot(const char* hhmmss) {
    int h, m, sec;
    sscanf(hhmmss, "%d:%d:%d", &h, &m, &sec);
    return (h * 3600 + m * 60 + sec) / 30;
  }
  std::unique_ptr<_vorn_log_statistics> s = empty();
};

TEST_F(Records, CountTimeDirectionDurationAndType) {
  call("IN", "Sat Mar  1 10:00:05 2025", "00:10:00", "Fax G3");
  call("OUT", "Mon Mar 31 23:10:00 2025", "00:05:00");
  call("INCOMING", "Mon Mar 31 23:20:00 2025", "00:00:00");  // no duration: counted up to the time
  EXPECT_EQ(s->directions[0], 2u);
  EXPECT_EQ(s->directions[1], 1u);
  // Days of the month are stored from 0, so the 1st is index 0 and the 31st is index 30. Weekdays
  // follow tm_wday with Sunday as 0: Saturday is 6 and Monday is 1.
  EXPECT_EQ(s->days[0], 1u);
  EXPECT_EQ(s->days[30], 2u);
  EXPECT_EQ(s->hours[10], 1u);
  EXPECT_EQ(s->hours[23], 2u);
  // Both incoming calls count in directions, but the one without a duration stops after its time
  // and is missing from the hours by direction, the duration bins and the call types. It is not
  // counted as skipped.
  EXPECT_EQ(s->incoming_hours[23], 1u);
  EXPECT_EQ(s->outgoing_hours[23], 1u);
  EXPECT_EQ(s->weekdays[6], 1u);
  EXPECT_EQ(s->weekdays[1], 2u);
  EXPECT_EQ(s->durations[0], 1u);
  EXPECT_EQ(s->durations[1], 1u);
  EXPECT_EQ(s->duration_counts[1], 1u);
  EXPECT_EQ(s->duration_sums[6], 600u);
  EXPECT_STREQ(s->call_type_names[0], "Fax");
  EXPECT_EQ(s->call_types[0], 1u);
  EXPECT_EQ(s->call_types[1], 1u);
  EXPECT_EQ(s->skipped, 0u);
}

// A time that is there but unreadable, or empty, drops the whole record, direction included. The
// record "IN," ends before any time field, so its direction counts and it is not one of the two
// skipped.
TEST_F(Records, ABadTimeSkipsTheRecordAndIsCounted) {
  call("IN", "Mon Mar 32 10:00:05 2025", "00:10:00");
  call("IN", "", "00:10:00");
  count("IN,");  // a direction alone is still counted
  call("OUT", "Mon Mar  3 10:00:05 2025", "00:10:00");
  EXPECT_EQ(s->skipped, 2u);
  EXPECT_EQ(s->directions[0], 1u);
  EXPECT_EQ(s->directions[1], 1u);
  EXPECT_EQ(s->hours[10], 1u);
  EXPECT_TRUE(adapter(1).used);
}

TEST_F(Records, FieldsCountOnlyWhenACommaFollows) {
  // The duration ends the line without a comma and is left out, while the time before it still
  // counts. In the second record the same happens to the channel, so the type is counted but
  // adapter 1 gets no load.
  count("IN,Mon Mar  3 10:00:05 2025,00:10:00");
  EXPECT_EQ(s->hours[10], 1u);
  EXPECT_EQ(s->duration_counts[1], 0u);
  count("IN,Mon Mar  3 10:00:05 2025,00:10:00,1,2,Fax,x,1,1");
  EXPECT_EQ(s->call_types[0], 1u);
  EXPECT_FALSE(adapter(1).used);
}

TEST_F(Records, AdapterAndChannelBounds) {
  // Adapter 0, adapter 101 and channel 0 are out of range. Such calls are kept in the general
  // counts and are left out of the load estimate only.
  call("IN", "Mon Mar  3 10:00:05 2025", "00:10:00", "Transparent", "0");
  call("IN", "Mon Mar  3 10:00:05 2025", "00:10:00", "Transparent", "101");
  call("IN", "Mon Mar  3 10:00:05 2025", "00:10:00", "Transparent", "5", "0");
  EXPECT_EQ(s->directions[0], 3u);
  for (int a = 1; a <= 101; a++) EXPECT_FALSE(s->adapters[a - 1].used) << a;
  call("IN", "Mon Mar  3 10:00:05 2025", "00:10:00", "Transparent", "100", "45");
  EXPECT_TRUE(adapter(100).used);
  EXPECT_EQ(adapter(100).busy_masks[slot("10:00:30")], 1u << 29);
}

TEST_F(Records, LoadSlotsFromTheFirstStartingAtOrAfterTheCall) {
  // The call lasts from 10:00:05 to 10:00:20 and contains no slot start at all. It still marks the
  // slot at 10:00:30, the first one at or after its start.
  call("IN", "Mon Mar  3 10:00:05 2025", "00:00:15");
  const _vorn_estimated_adapter_load& a = adapter(1);
  EXPECT_EQ(a.start, expected(2025, 3, 3, 0, 0, 0));
  // The window covers one local day from midnight, with its last second included.
  EXPECT_EQ(a.end, a.start + 86399);
  EXPECT_EQ(a.busy_counts[slot("10:00:00")], 0);
  EXPECT_EQ(a.busy_counts[slot("10:00:30")], 1);
  EXPECT_EQ(a.busy_counts[slot("10:01:00")], 0);
  // 10:00:30 to 10:02:00: through the first slot starting after the end.
  call("IN", "Mon Mar  3 10:00:30 2025", "00:01:30", "Transparent", "1", "2");
  EXPECT_EQ(a.busy_counts[slot("10:00:30")], 2);
  EXPECT_EQ(a.busy_counts[slot("10:02:00")], 1);
  EXPECT_EQ(a.busy_counts[slot("10:02:30")], 1);
  EXPECT_EQ(a.busy_counts[slot("10:03:00")], 0);
  // The same channel twice in a slot counts once.
  call("IN", "Mon Mar  3 10:00:40 2025", "00:00:10", "Transparent", "1", "2");
  EXPECT_EQ(a.busy_counts[slot("10:01:00")], 1);
  // Flushing turns the slot counts into hourly peaks. Hour 10 gets 2, the highest number of
  // channels busy in one slot, not the number of calls. The counts and the window start are
  // cleared afterwards, while the used mark stays.
  vorn_flush_adapter_load(s.get(), -1);
  EXPECT_EQ(a.hourly_peaks[10], 2u);
  EXPECT_EQ(a.hourly_peaks[9], 0u);
  EXPECT_EQ(a.busy_counts[slot("10:00:30")], 0);
  EXPECT_EQ(a.start, 0);
  EXPECT_TRUE(a.used);
}

TEST_F(Records, ANewDayFoldsTheWindowIntoThePeaks) {
  call("IN", "Mon Mar  3 10:00:00 2025", "00:10:00", "Transparent", "1", "1");
  call("IN", "Mon Mar  3 10:00:00 2025", "00:10:00", "Transparent", "1", "2");
  // A call on 4 March moves the window. The two channels of 3 March are first folded into the peak
  // of hour 10, and the new day then starts with a count of 1.
  call("IN", "Tue Mar  4 10:00:00 2025", "00:10:00", "Transparent", "1", "3");
  const _vorn_estimated_adapter_load& a = adapter(1);
  EXPECT_EQ(a.start, expected(2025, 3, 4, 0, 0, 0));
  EXPECT_EQ(a.hourly_peaks[10], 2u);
  EXPECT_EQ(a.busy_counts[slot("10:00:00")], 1);
  // A call that ended before the window is not counted.
  call("IN", "Mon Mar  3 11:00:00 2025", "00:10:00", "Transparent", "1", "4");
  // The late call of 3 March came after the window had moved on, so hour 11 keeps a peak of 0.
  // Records are therefore expected in the order of time.
  vorn_flush_adapter_load(s.get(), 0);
  EXPECT_EQ(a.hourly_peaks[11], 0u);
}

}  // namespace

namespace {

TEST_F(Records, ManyServiceTextsCountInTheirTypes) {
  // More texts than the reader keeps, in turn: each still counts in its own type.
  for (int round = 0; round < 3; round++)
    for (int k = 0; k < 40; k++) {
      // Even numbers give Fax and odd ones Modem, 20 different texts each. Over three rounds that
      // makes 60 calls per type, and as k = 0 comes first, Fax gets index 0.
      std::string service = (k % 2 ? "Modem " : "Fax ") + std::to_string(k);
      call("IN", "Mon Mar  3 10:00:05 2025", "00:01:00", service.c_str());
    }
  call("IN", "Mon Mar  3 10:00:05 2025", "00:01:00", "");
  // A service text of 100 characters that matches no rule counts with the empty one under "Other
  // ?", which makes 2.
  call("IN", "Mon Mar  3 10:00:05 2025", "00:01:00", std::string(100, 'x').c_str());
  EXPECT_STREQ(s->call_type_names[0], "Fax");
  EXPECT_STREQ(s->call_type_names[1], "Modem");
  EXPECT_STREQ(s->call_type_names[2], "Other ?");
  EXPECT_EQ(s->call_types[0], 60u);
  EXPECT_EQ(s->call_types[1], 60u);
  EXPECT_EQ(s->call_types[2], 2u);
}

}  // namespace
