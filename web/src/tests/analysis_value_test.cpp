// The audio-tap analysis page value: its query rules, placeholders, pictures and failures.
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "child_run.h"
#include "statistic_pictures.h"
#include "trace_page_fixture.h"
#include "trace_values.h"

namespace {

// The field order matters, since the expected values in QueryRules are written as plain brace
// lists in this order.
struct Parameters {
  long rangex, rangey, offset, spot;
  int fftsize, use_ulaw;
  long step;
  bool operator==(const Parameters&) const = default;
};

// Lets a failed comparison print the field values by name.
std::ostream& operator<<(std::ostream& out, const Parameters& p) {
  return out << "rangex " << p.rangex << " rangey " << p.rangey << " offset " << p.offset << " spot " << p.spot
             << " fftsize " << p.fftsize << " ulaw " << p.use_ulaw << " step " << p.step;
}

Parameters parameters(const vornValueAnalysis& v) {
  return {v.RangeX(), v.RangeY(), v.Offset(), v.Spot(), v.FftSize(), v.UseUlaw(), v.Step()};
}

// Audio-tap lines: a sawtooth of codes in both directions, eye points when eyes is set.
std::string audioTrace(int samples, bool eyes) {
  // The trace starts with a signalling line and a download line; the samples follow, 16 to a line.
  std::string text = "12:00:00 D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90\n12:00:01 Audio ch1 DSP Download 600\n";
  char word[8];
  for (int i = 0; i < samples; i += 16) {
    // Eye points come once every 256 samples, ahead of the sample line, as 23 words that alternate
    // between C6C6 and 3A3A.
    if (eyes && i % 256 == 0) {
      text += "12:00:01 Audio ch1 DSP EYE";
      for (int k = 0; k < 23; k++) text += k % 2 ? " 3A3A" : " C6C6";
      text += "\n";
    }
    text += "12:00:02 Audio ch1 SAMPLE";
    // The second condition cuts the last line short: 100 samples give six full lines and one of
    // four words.
    for (int k = i; k < i + 16 && k < samples; k++) {
      // Each word holds one byte for each direction, rising by 11 and by 7 and wrapping at 256.
      // Sample 24 gives 264 & 0xFF = 08 and 168 = A8, so the two directions never run in step for
      // long.
      snprintf(word, sizeof word, " %02X%02X", (k * 11) & 0xFF, (k * 7) & 0xFF);
      text += word;
    }
    text += "\n";
  }
  return text;
}

// Height of a JPEG picture, or -1.
int pictureHeight(const std::string& path) {
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return -1;
  gdImagePtr image = gdImageCreateFromJpeg(in);
  fclose(in);
  if (image == nullptr) return -1;
  int height = gdImageSY(image);
  gdImageDestroy(image);
  return height;
}

class AnalysisTest : public ::testing::Test {
 protected:
  // The environment variable is set before a value is created and removed in the destructor, so
  // the sound file goes to this test's own directory.
  AnalysisTest() {
    setenv("VORN_WAV_FILE", ns.dir.file("tap.wav").c_str(), 1);
    ns.dir.write("pictures/keep", "");
    prefix = ns.dir.file("pictures/");
  }
  ~AnalysisTest() override { unsetenv("VORN_WAV_FILE"); }

  std::unique_ptr<vornValueAnalysis> value(const std::string& trace) {
    return std::make_unique<vornValueAnalysis>(trace.c_str(), "analysis", prefix.c_str(), "No audio data");
  }
  // Parses the query only; no analysis runs, so the empty trace path is never opened.
  Parameters parsed(const std::string& query) {
    auto v = value("");
    v->ParseValue(ns.get(), query.c_str());
    return parameters(*v);
  }
  // The filled placeholders of one analysis of the trace text with the query.
  std::string analyse(const std::string& trace, const std::string& query) {
    ns.dir.write("trace.txt", trace);
    auto v = value(ns.dir.file("trace.txt"));
    v->ParseValue(ns.get(), query.c_str());
    std::string page = filled("@offset@ @rangex@ @rangey@ @step@ @fftsize@ @spot@ @view_pictures@ @use_ulaw@",
                              [&](vornMemoryFile& page) { v->PathValue(ns.get(), page, 10); });
    // Kept because the value is gone when this returns, while picture and height still need its
    // file prefix.
    pictures = v->Pictures();
    return page;
  }
  // The prefix is a full path but the directory's read takes a relative one, so the directory and
  // its slash are cut off.
  std::string picture(const char* name) { return ns.dir.read(pictures.substr(ns.dir.path().size() + 1) + name); }
  int height(const char* name) { return pictureHeight(pictures + name); }

  PageNamespace ns;
  std::string prefix;
  std::string pictures;  // of the last analysis
};

}  // namespace

// Each query is checked against all seven parameters. Transform sizes go up to a power of two and
// stop at 1024: 100 becomes 128 and 513 becomes 1024, while 0 and -5 give 64. Other values are
// raised to their minimum, 64 for rangex, 10 for rangey and 1 for step, and numbers too large end
// at 2147483647. A dir adds that many steps to the spot: 160000 - 80000 = 80000, and three steps
// back stop at 0.
TEST_F(AnalysisTest, QueryRules) {
  const Parameters defaults{800000, 10000, 0, 0, 64, 0, 80000};
  struct Case {
    const char* query;
    Parameters expected;
  } cases[] = {
      {"/analysis?", defaults},
      {"/analysis?fftsize=100", {800000, 10000, 0, 0, 128, 0, 80000}},
      {"/analysis?fftsize=1000", {800000, 10000, 0, 0, 1024, 0, 80000}},
      {"/analysis?fftsize=513", {800000, 10000, 0, 0, 1024, 0, 80000}},
      {"/analysis?fftsize=0", defaults},
      {"/analysis?fftsize=-5", defaults},
      {"/analysis?fftsize=99999999999999999999", {800000, 10000, 0, 0, 1024, 0, 80000}},
      {"/analysis?rangey=5&step=0", {800000, 10, 0, 0, 64, 0, 1}},
      {"/analysis?rangex=10&rangey=9", {64, 10, 0, 0, 64, 0, 80000}},
      {"/analysis?rangex=99999999999", {2147483647, 10000, 0, 0, 64, 0, 80000}},
      {"/analysis?offset=-5&spot=-1", defaults},
      {"/analysis?offset=1234&spot=99&ulaw=7", {800000, 10000, 1234, 99, 64, 1, 80000}},
      {"/analysis?ulaw=0", defaults},
      {"/analysis?ulaw=abc&rangex=x", {64, 10000, 0, 0, 64, 0, 80000}},
      // The form's buttons move the spot by whole steps, never below 0.
      {"/analysis?spot=160000&dir=-1", {800000, 10000, 0, 80000, 64, 0, 80000}},
      {"/analysis?spot=160000&dir=-3", defaults},
      {"/analysis?spot=100&step=50&dir=2", {800000, 10000, 0, 200, 64, 0, 50}},
      {"/analysis?spot=5&dir=99999999999", {800000, 10000, 0, 2147483647, 64, 0, 80000}},
      {"/analysis?dir=-99999999999&step=99999999999", {800000, 10000, 0, 0, 64, 0, 2147483647}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.query), c.expected) << c.query;
}

TEST_F(AnalysisTest, PlaceholdersAndPictures) {
  // The numbers stand in the order of the placeholders in analyse: offset, rangex, rangey, step,
  // fftsize, spot, view_pictures and use_ulaw.
  EXPECT_EQ(analyse(audioTrace(4000, false), "/analysis?"), "0 800000 10000 80000 64 0 1 0");
  // The height tells the kinds apart: a drawn picture is 480 high, a placeholder 256.
  EXPECT_EQ(height("fft.jpg"), 480);
  EXPECT_EQ(height("signal.jpg"), 480);
  EXPECT_EQ(height("eye.jpg"), 256);  // no eye points: the placeholder stays

  // Every parameter but rangey differs from its default here, and the transform size 200 comes
  // back as 256.
  EXPECT_EQ(analyse(audioTrace(4000, true), "/analysis?offset=10&spot=2000&step=800&rangex=800&ulaw=1&fftsize=200"),
            "10 800 10000 800 256 2000 1 1");
  EXPECT_EQ(height("eye.jpg"), 480);
  // The analysis also writes the sound file named by VORN_WAV_FILE.
  EXPECT_NE(ns.dir.read("tap.wav").size(), 0u);
}

TEST_F(AnalysisTest, PicturesFollowTheWindowAndTransformSize) {
  std::string trace = audioTrace(4000, true);
  analyse(trace, "/analysis?spot=2000&rangex=800");
  // Read now, because the next analysis changes the prefix that picture uses.
  std::string spectrum = picture("fft.jpg"), signal = picture("signal.jpg");
  analyse(trace, "/analysis?spot=2000&rangex=800");
  EXPECT_EQ(picture("fft.jpg"), spectrum);  // the same parameters draw the same pictures
  EXPECT_EQ(picture("signal.jpg"), signal);
  // Only the transform size changes, so a different spectrum must come from it; the next step
  // narrows the window from 800 to 200 for the signal in the same way.
  analyse(trace, "/analysis?spot=2000&rangex=800&fftsize=512");
  EXPECT_NE(picture("fft.jpg"), spectrum);
  analyse(trace, "/analysis?spot=2000&rangex=200");
  EXPECT_NE(picture("signal.jpg"), signal);
}

TEST_F(AnalysisTest, MissingTraceIsAClearError) {
  std::string missing = ns.dir.file("no-trace.txt");
  auto v = value(missing);
  vornMemoryFile page;
  vornException e = thrown([&] { v->PathValue(ns.get(), page, 0); });
  EXPECT_EQ(e.GetType(), vornExcFileNotFound);
  // The exception names the trace file itself, so the user can see what is missing.
  EXPECT_STREQ(e.GetInfo(), missing.c_str());
  // The placeholders are drawn before the analysis.
  pictures = v->Pictures();
  EXPECT_EQ(height("fft.jpg"), 256);
}

TEST_F(AnalysisTest, UnwritablePicturesFailWithTheirPath) {
  ns.dir.write("trace.txt", audioTrace(100, false));
  // The directory none is not created, so writing the pictures must fail. The error names eye.jpg,
  // the first picture that could not be written.
  vornValueAnalysis v(ns.dir.file("trace.txt").c_str(), "analysis", ns.dir.file("none/").c_str(), "No audio data");
  vornMemoryFile page;
  vornException e = thrown([&] { v.PathValue(ns.get(), page, 0); });
  EXPECT_EQ(e.GetType(), vornExcFileNotFound);
  EXPECT_EQ(std::string(e.GetInfo()), v.Pictures() + "eye.jpg");
  EXPECT_EQ(v.Pictures().rfind(ns.dir.file("none/analysis-"), 0), 0u) << v.Pictures();
}

// Each showing draws pictures of its own; pictures older than the keeping time go, others stay.
TEST_F(AnalysisTest, EachPageHasItsOwnPicturesAndOldOnesGo) {
  std::string trace = audioTrace(1000, false);
  // Three files cover the rule: an old one with the analysis name, a recent one with the same kind
  // of name, and an old one with a foreign name. Only the first may go.
  ns.dir.write("pictures/analysis-0123456789abcdef-eye.jpg", "old");
  ns.dir.write("pictures/analysis-00000000000000ff-eye.jpg", "recent");
  ns.dir.write("pictures/other-old.jpg", "not ours");
  // Both times are set five seconds beyond the keeping time, so the files count as old without any
  // waiting.
  struct timespec old[2] = {{time(nullptr) - vornPictureKeepSeconds - 5, 0}, {time(nullptr) - vornPictureKeepSeconds - 5, 0}};
  for (const char* name : {"pictures/analysis-0123456789abcdef-eye.jpg", "pictures/other-old.jpg"})
    ASSERT_EQ(utimensat(AT_FDCWD, ns.dir.file(name).c_str(), old, 0), 0);
  EXPECT_NE(analyse(trace, "/analysis?").find("0 800000"), std::string::npos);
  std::string first = pictures;
  analyse(trace, "/analysis?");
  EXPECT_NE(pictures, first);
  EXPECT_EQ(first.rfind(prefix + "analysis-", 0), 0u) << first;
  // After the prefix come the 9 characters of "analysis-", 16 for the part that differs from page
  // to page, and one separator before the picture name.
  EXPECT_EQ(first.size(), prefix.size() + 9 + 16 + 1);
  // The first page's pictures must still be there after the second showing, since a browser may
  // load them later.
  for (const std::string& p : {first, pictures})
    for (const char* name : {"eye.jpg", "fft.jpg", "signal.jpg"}) EXPECT_EQ(pictureHeight(p + name) > 0, true) << p << name;
  EXPECT_NE(access(ns.dir.file("pictures/analysis-0123456789abcdef-eye.jpg").c_str(), F_OK), 0);
  EXPECT_EQ(access(ns.dir.file("pictures/analysis-00000000000000ff-eye.jpg").c_str(), F_OK), 0);
  EXPECT_EQ(access(ns.dir.file("pictures/other-old.jpg").c_str(), F_OK), 0);
  vornMemoryFile page;
  // The page reaches its pictures through @pictures@, which must be replaced by the same prefix
  // that Pictures() returns.
  page += "<img src=\"/@pictures@eye.jpg\">";
  auto v = value(ns.dir.file("trace.txt"));
  v->PathValue(ns.get(), page, 0);
  EXPECT_STREQ(page.GetData(), ("<img src=\"/" + v->Pictures() + "eye.jpg\">").c_str());
}

TEST_F(AnalysisTest, FailedAnalysisIsAClearError) {
  ns.dir.write("trace.txt", audioTrace(1000, false));
  std::string trace = ns.dir.file("trace.txt");
  // With one free descriptor the placeholders are written and the trace opened, but the analysis
  // cannot write its pictures.
  ChildResult child = run_child([&] {
    // Frees everything above standard error. With a limit of 4 only descriptor 3 is left, so one
    // file can be open at a time. This happens in a child process, so the test program keeps its
    // own descriptors.
    for (int fd = 3; fd < 1024; fd++) close(fd);
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    struct rlimit narrow = limit;
    // Only the soft limit is lowered, so it can be raised again afterwards.
    narrow.rlim_cur = 4;
    setrlimit(RLIMIT_NOFILE, &narrow);
    auto v = value(trace);
    vornMemoryFile page;
    vornException e = thrown([&] { v->PathValue(ns.get(), page, 0); });
    setrlimit(RLIMIT_NOFILE, &limit);
    // The result travels to the parent as text, type and message joined by a bar, and is compared
    // there.
    printf("%d|%s", static_cast<int>(e.GetType()), e.GetInfo());
  });
  EXPECT_EQ(child.out, "0|the audio-tap analysis of " + trace + " failed (the system log tells why)");
}
