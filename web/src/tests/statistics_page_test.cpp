// The call statistics page: the call log with its rotated copies counted and drawn, read back from
// the JPEG pictures; empty, missing and corrupt call logs.
#include <gd.h>
#include <gdfonts.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "call_log_values.h"
#include "trace_page_fixture.h"

namespace {

struct Picture {
  gdImagePtr image = nullptr;
  explicit Picture(const std::string& path) {
    if (FILE* in = fopen(path.c_str(), "rb")) {
      image = gdImageCreateFromJpeg(in);
      fclose(in);
    }
  }
  ~Picture() {
    if (image != nullptr) gdImageDestroy(image);
  }
  int height() const { return image == nullptr ? -1 : gdImageSY(image); }
  bool yellow(int x, int y) const {
    int c = gdImageGetTrueColorPixel(image, x, y);
    return gdTrueColorGetRed(c) > 200 && gdTrueColorGetGreen(c) > 200 && gdTrueColorGetBlue(c) < 100;
  }
  bool dark(int x, int y) const {
    int c = gdImageGetTrueColorPixel(image, x, y);
    return gdTrueColorGetRed(c) + gdTrueColorGetGreen(c) + gdTrueColorGetBlue(c) < 3 * 96;
  }
  // The left edge of bar i of count; the first bars are a pixel wider when the width does not divide.
  static int barLeft(int i, int count) {
    int w = 464 / count, r = 464 - count * w;
    int x = 24;
    for (int k = 0; k < i; k++) x += w + (k < r ? 1 : 0);
    return x;
  }
  // The topmost row of bar i of count whose fill is yellow, or 232 (the base line) for an empty bar.
  int barTop(int i, int count) const {
    int x = barLeft(i, count);
    for (int y = 27; y < 232; y++)
      if (yellow(x + 3, y)) return y;
    return 232;
  }
  // The label under bar i of count as read from the picture: the one of " 0" to "31" whose glyphs
  // match the dark pixels there (a JPEG blurs a few), or "?" when none does.
  std::string barLabel(int i, int count) const {
    int w = 464 / count, r = 464 - count * w;
    int left = barLeft(i, count) + w / 2 - 6 + (i < r ? 1 : 0);
    std::string best = "?";
    int fewest = 8;  // mismatched pixels a reading may have
    for (int n = 0; n <= 31; n++) {
      char text[12];
      snprintf(text, sizeof text, "%2d", n);
      gdImagePtr glyphs = gdImageCreate(12, 13);
      gdImageColorAllocate(glyphs, 255, 255, 255);
      int black = gdImageColorAllocate(glyphs, 0, 0, 0);
      gdImageString(glyphs, gdFontGetSmall(), 0, 0, reinterpret_cast<unsigned char*>(text), black);
      int mismatched = 0;
      for (int y = 0; y < 13; y++)
        for (int x = 0; x < 12; x++) mismatched += dark(left + x, 238 + y) != (gdImageGetPixel(glyphs, x, y) == black);
      gdImageDestroy(glyphs);
      if (mismatched < fewest) fewest = mismatched, best = text;
    }
    return best;
  }
  // Colour at the turn fraction t of the pie (clockwise from three o'clock), well inside it.
  int pieColour(double t) const {
    double angle = t * 2 * M_PI;
    return gdImageGetTrueColorPixel(image, static_cast<int>(156 + 60 * cos(angle)),
                                    static_cast<int>(150 + 50 * sin(angle)));
  }
};

// The row where a bar of value v stands when the chart's largest value is maximum.
int expectedTop(unsigned long v, unsigned long maximum) {
  if (v == 0) return 232;
  return static_cast<int>(232 - 203 * (static_cast<double>(v) / static_cast<double>(maximum))) + 1;
}

bool near(int colour, int r, int g, int b) {
  return abs(gdTrueColorGetRed(colour) - r) < 40 && abs(gdTrueColorGetGreen(colour) - g) < 40 &&
         abs(gdTrueColorGetBlue(colour) - b) < 40;
}

class StatisticsPage : public ::testing::Test {
 protected:
  StatisticsPage() {
    setenv("TZ", "UTC", 1);
    tzset();
    ns.dir.write("pictures/keep", "");
  }
  ~StatisticsPage() override {
    unsetenv("TZ");
    tzset();
  }
  // The filled placeholders; the pictures' name prefix is kept for picture().
  std::string show() {
    vornValueStatistics value(ns.dir.file("calls.log").c_str(), "statistics", ns.dir.file("pictures/").c_str(),
                              "No calls");
    std::string page = filled("@statistics@|@skipped@|@adapter_load@|@pictures@",
                              [&](vornMemoryFile& p) { value.PathValue(ns.get(), p, 0); });
    prefix = value.Pictures();
    std::string pictures = "|" + prefix;
    EXPECT_EQ(page.substr(page.size() - pictures.size()), pictures);
    return page.substr(0, page.size() - pictures.size());
  }
  Picture picture(const std::string& name) { return Picture(prefix + name); }
  void expectBars(const std::string& name, const std::vector<unsigned long>& values) {
    Picture p = picture(name);
    ASSERT_EQ(p.height(), 256) << name;
    unsigned long maximum = 1;
    for (unsigned long v : values) maximum = std::max(maximum, v);
    for (size_t i = 0; i < values.size(); i++)
      EXPECT_NEAR(p.barTop(static_cast<int>(i), static_cast<int>(values.size())), expectedTop(values[i], maximum), 2)
          << name << " bar " << i << " value " << values[i];
  }
  PageNamespace ns;
  std::string prefix;
};

// "Sun Mar  2 hh:mm:ss 2025" and on: March 2025 starts on a Saturday.
std::string record(const char* direction, int day, int hour, int minute, const char* duration, const char* service,
                   int adapter, int channel) {
  static const char* const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char line[256];
  snprintf(line, sizeof line, "%s,%s Mar %2d %02d:%02d:00 2025,%s,0301,4711,%s,x,%d,%d,\n", direction,
           weekdays[(day + 5) % 7], day, hour, minute, duration, service, adapter, channel);
  return line;
}

TEST_F(StatisticsPage, PicturesShowTheCountsOfTheLogAndItsCopies) {
  // Hour h holds h % 5 calls on channels 1 up, all busy together at minute 3; the incoming ones are
  // the calls at minute 0.
  std::string current = "# calls\n", copy1, copy3;
  std::vector<unsigned long> hours(24), incoming(24), outgoing(24), weekdays(7), days(31);
  for (int h = 0; h < 24; h++)
    for (int k = 0; k < h % 5; k++) {
      int day = 1 + h / 3;  // in time order, as the call logger writes
      bool in = k == 0;
      std::string line = record(in ? "IN" : "OUT", day, h, k, "00:04:00", k == 1 ? "Fax G3" : "Transparent", 2,
                                1 + k);
      (h < 12 ? current : copy1) += line;
      hours[h]++;
      (in ? incoming : outgoing)[h]++;
      weekdays[(day + 5) % 7]++;
      days[day - 1]++;
    }
  // A long Modem call on the 31st, a Monday, in the oldest copy that is read.
  std::string copy2 = record("OUT", 31, 23, 30, "02:00:00", "Modem V.34", 2, 3);
  hours[23]++, outgoing[23]++, weekdays[1]++, days[30]++;
  copy3 = record("IN", 1, 1, 0, "00:01:00", "Fax", 2, 1);  // beyond the missing ".3": not read
  ns.dir.write("calls.log", current);
  ns.dir.write("calls.log.1", copy1);
  ns.dir.write("calls.log.2", copy2);
  ns.dir.write("calls.log.4", copy3);

  std::string page = show();
  std::string adapterPicture = prefix + "total_adapter2_24.jpg";
  EXPECT_EQ(page, "1|0|\ninfo[i] = new Object();\ninfo[i].image = \"" + adapterPicture +
                      "\";\ni++;\ninfo[i] = new Object();\ninfo[i].image = \"none\";\n");
  expectBars("total_calls24.jpg", hours);
  expectBars("total_incoming_calls24.jpg", incoming);
  expectBars("total_outgoing_calls24.jpg", outgoing);
  expectBars("total_day_of_week.jpg", weekdays);
  expectBars("total_day_of_month.jpg", days);
  // Mean minutes per weekday: 4-minute calls, and the 2-hour call alone on Monday with 4-minute ones.
  std::vector<unsigned long> means(7);
  for (int d = 0; d < 7; d++) means[d] = weekdays[d] > 0 ? 4 : 0;
  means[1] = (120 + 4 * (weekdays[1] - 1)) / weekdays[1];
  expectBars("midle_duration_day_of_week.jpg", means);
  // Peak channels of adapter 2.
  std::vector<unsigned long> peaks(24);
  for (int h = 0; h < 24; h++) peaks[h] = h % 5;
  peaks[23] = std::max(peaks[23], 1ul);
  expectBars("total_adapter2_24.jpg", peaks);

  // Pies: largest share first, from three o'clock clockwise.
  Picture directions = picture("incoming_outgoing.jpg");
  ASSERT_EQ(directions.height(), 300);
  unsigned long in = 0, out = 0;
  for (int h = 0; h < 24; h++) in += incoming[h], out += outgoing[h];
  ASSERT_GT(out, in);
  EXPECT_TRUE(near(directions.pieColour(0.02), 0, 128, 92));  // slot 1: OUT
  EXPECT_TRUE(near(directions.pieColour(0.98), 255, 128, 0));  // slot 2: IN
  double outShare = static_cast<double>(out) / static_cast<double>(in + out);
  EXPECT_TRUE(near(directions.pieColour(outShare - 0.03), 0, 128, 92));
  EXPECT_TRUE(near(directions.pieColour(outShare + 0.03), 255, 128, 0));
  EXPECT_EQ(picture("services.jpg").height(), 300);
  EXPECT_EQ(picture("total_duration.jpg").height(), 300);
}

// Days of the month are labelled as the calendar has them, hours of the day from 0.
TEST_F(StatisticsPage, DaysOfTheMonthAreLabelled1To31AndHours0To23) {
  ns.dir.write("calls.log", record("IN", 1, 0, 0, "00:01:00", "Fax", 1, 1) +
                                record("OUT", 31, 23, 0, "00:01:00", "Fax", 1, 1));
  show();
  std::vector<unsigned long> days(31), hours(24);
  days[0] = days[30] = hours[0] = hours[23] = 1;
  expectBars("total_day_of_month.jpg", days);
  expectBars("total_calls24.jpg", hours);
  Picture daysPicture = picture("total_day_of_month.jpg");
  ASSERT_EQ(daysPicture.height(), 256);
  EXPECT_EQ(daysPicture.barLabel(0, 31), " 1");
  EXPECT_EQ(daysPicture.barLabel(30, 31), "31");
  Picture hoursPicture = picture("total_calls24.jpg");
  ASSERT_EQ(hoursPicture.height(), 256);
  char label[12];
  for (int i = 0; i < 31; i++) {
    snprintf(label, sizeof label, "%2d", i + 1);
    EXPECT_EQ(daysPicture.barLabel(i, 31), label) << "day bar " << i;
  }
  for (int i = 0; i < 24; i++) {
    snprintf(label, sizeof label, "%2d", i);
    EXPECT_EQ(hoursPicture.barLabel(i, 24), label) << "hour bar " << i;
  }
}

TEST_F(StatisticsPage, EmptyLogDrawsZeroBarsAndKeepsThePiePlaceholders) {
  ns.dir.write("calls.log", "# nothing yet\n");
  EXPECT_EQ(show(), "1|0|\ninfo[i] = new Object();\ninfo[i].image = \"none\";\n");
  expectBars("total_calls24.jpg", std::vector<unsigned long>(24));
  for (const char* pie : {"services.jpg", "incoming_outgoing.jpg", "total_duration.jpg"})
    EXPECT_EQ(picture(pie).height(), 256) << pie;
}

TEST_F(StatisticsPage, MissingLogLeavesEveryPlaceholder) {
  EXPECT_EQ(show(), "0|0|\ninfo[i] = new Object();\ninfo[i].image = \"none\";\n");
  for (const char* name : {"total_calls24.jpg", "total_incoming_calls24.jpg", "total_outgoing_calls24.jpg",
                           "services.jpg", "incoming_outgoing.jpg", "total_day_of_week.jpg",
                           "total_day_of_month.jpg", "midle_duration_day_of_week.jpg", "total_duration.jpg"}) {
    Picture p = picture(name);
    EXPECT_EQ(p.height(), 256) << name;
    EXPECT_FALSE(p.yellow(100, 200)) << name;
  }
}

TEST_F(StatisticsPage, CorruptRecordsAreSkippedAndCountedAndTheRestDrawn) {
  std::string log = std::string("\x00\x01\xff garbage,\n", 13) + "\x01\xff,garbage,,\n" + "IN,Mon Mar 32 10:00:00 2025,00:01:00,\n" +
                    record("IN", 3, 10, 0, "00:01:00", "Fax", 1, 1) + "OUT,Mon Mar  3 10:00:00 2025" +
                    std::string(100000, 'x') + ",00:01:00,\n" + "OUT,Mon Mar  3 11:00:00 2025,\n" +
                    record("OUT", 3, 10, 1, "00:01:00", "Fax", 1, 1).substr(0, 20);
  ns.dir.write("calls.log", log);
  EXPECT_EQ(show().substr(0, 4), "1|3|");
  std::vector<unsigned long> hours(24);
  hours[10] = 1;
  hours[11] = 1;
  expectBars("total_calls24.jpg", hours);
}

TEST_F(StatisticsPage, ALongRecordCountsOnce) {
  // Longer than the reader's old piece of 1023 characters: the tail is no record of its own.
  std::string numbers(3000, '7');
  std::string log = "IN,Mon Mar  3 10:00:00 2025,00:01:00," + numbers + "," + numbers + ",IN Fax,x,1,1,\n";
  ns.dir.write("calls.log", log);
  EXPECT_EQ(show().substr(0, 4), "1|0|");
  std::vector<unsigned long> hours(24);
  hours[10] = 1;
  expectBars("total_calls24.jpg", hours);
  Picture directions = picture("incoming_outgoing.jpg");
  EXPECT_TRUE(near(directions.pieColour(0.5), 0, 128, 92));  // all of it IN
}

TEST_F(StatisticsPage, EachShowingHasPicturesOfItsOwn) {
  ns.dir.write("calls.log", record("IN", 3, 10, 0, "00:01:00", "Fax", 1, 1));
  show();
  std::string first = prefix;
  EXPECT_EQ(first.substr(0, ns.dir.file("pictures/statistics-").size()), ns.dir.file("pictures/statistics-"));
  EXPECT_EQ(first.size(), ns.dir.file("pictures/statistics-").size() + 17);
  show();
  EXPECT_NE(prefix, first);
  EXPECT_EQ(picture("total_calls24.jpg").height(), 256);
  EXPECT_EQ(Picture(first + "total_calls24.jpg").height(), 256);
}

TEST_F(StatisticsPage, UnwritablePlaceholderFailsWithItsPath) {
  ns.dir.write("calls.log", "");
  vornValueStatistics value(ns.dir.file("calls.log").c_str(), "statistics", ns.dir.file("none/").c_str(), "x");
  vornMemoryFile page;
  vornException e = thrown([&] { value.PathValue(ns.get(), page, 0); });
  EXPECT_EQ(e.GetType(), vornExcFileNotFound);
  EXPECT_EQ(std::string(e.GetInfo()), value.Pictures() + "total_calls24.jpg");
  EXPECT_EQ(value.Pictures().substr(0, ns.dir.file("none/").size()), ns.dir.file("none/"));
}

}  // namespace

#include "call_log_reader.h"

namespace {

std::vector<std::string> records(const TempDir& dir, const std::string& content, unsigned long* overlong) {
  dir.write("log", content);
  vornCallLogReader reader(dir.file("log").c_str());
  std::vector<std::string> lines;
  while (char* record = reader.Next()) lines.push_back(record);
  *overlong = reader.Overlong();
  return lines;
}

TEST(CallLogReader, GivesWholeRecordsOfAnyLengthUpToTheBound) {
  const std::string longest(vornCallLogReader::maxRecord, 'a');
  const std::string beyond(vornCallLogReader::maxRecord + 1, 'b');
  const std::string huge(5 * vornCallLogReader::maxRecord, 'c');
  struct Case {
    std::string content;
    std::vector<std::string> records;
    unsigned long overlong;
  } cases[] = {
      {"", {}, 0},
      {"one\ntwo", {"one", "two"}, 0},
      {"# comment\n\none\n\n#x\ntwo\n", {"one", "two"}, 0},
      {longest + "\n" + longest, {longest, longest}, 0},
      {beyond + "\nafter\n", {"after"}, 1},
      {"before\n" + huge + "\nafter", {"before", "after"}, 1},
      {"before\n" + huge, {"before"}, 1},
      {huge + "\n" + huge + "\n" + longest + "\n", {longest}, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    unsigned long overlong = 0;
    EXPECT_EQ(records(dir, c.content, &overlong), c.records) << c.content.substr(0, 40);
    EXPECT_EQ(overlong, c.overlong) << c.content.substr(0, 40);
  }
  EXPECT_EQ(thrown([&] { vornCallLogReader missing(dir.file("none").c_str()); }).GetType(), vornExcFileNotFound);
}

}  // namespace
