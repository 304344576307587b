/*
 * Feeds short text traces to the analyser and checks what it makes of them: samples, event texts
 * and types, bookmarks, and the exceptions for input it refuses. The reading tests build a trace
 * from line helpers, pass it through the fixture's Read and inspect the analyser they get back. A
 * bookmark's sample is an index into the sample arrays, so many checks come down to counting the
 * samples before an event. The tests for a missing trace and for bad parameters construct the
 * analyser directly, since the exception comes out of its constructor.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tap_fixture.h"
#include "tap_fault.h"
#include "tap_names.h"

namespace {

using testing::ElementsAre;

class TapReader : public TapTest, public testing::Test {};

TEST_F(TapReader, SampleWordsGiveTransmitLowAndReceiveHighBytes) {
  // Each word carries one sample pair: 7F80 splits into transmit 0x80 and receive 0x7F, and 00D5
  // into 0xD5 and 0x00.
  auto a = Read("(0007) - [*,3] SAMPLE[] 7F80 00D5\n");
  ASSERT_EQ(a->SampleCount(), 2);
  EXPECT_EQ(a->TransmitSamples()[0], 0x80);
  EXPECT_EQ(a->ReceiveSamples()[0], 0x7F);
  EXPECT_EQ(a->TransmitSamples()[1], 0xD5);
  EXPECT_EQ(a->ReceiveSamples()[1], 0x00);
  EXPECT_EQ(a->BookmarkCount(), 0);
}

TEST_F(TapReader, AWordOfFiveSignificantDigitsEndsTheSampleLine) {
  // The word 10000 stops its line, so 0003 behind it is lost as well. Reading resumes with the
  // next line, which makes 0004 the third sample.
  auto a = Read("(0007) - [*,3] SAMPLE[] 0001 0002 10000 0003\n(0007) - [*,3] SAMPLE[] 0004\n");
  ASSERT_EQ(a->SampleCount(), 3);
  EXPECT_EQ(a->TransmitSamples()[0], 1);
  EXPECT_EQ(a->TransmitSamples()[1], 2);
  EXPECT_EQ(a->TransmitSamples()[2], 4);
}

struct HeaderCase {
  const char* line;
  int samples;
};

class TapReaderHeaders : public TapReader, public testing::WithParamInterface<HeaderCase> {};

TEST_P(TapReaderHeaders, HeaderFormsLeadToTheKeyword) {
  auto a = Read(GetParam().line);
  EXPECT_EQ(a->SampleCount(), GetParam().samples) << GetParam().line;
}

// The number is the count of samples the line must give. A header form that does not bring the
// reader to the keyword gives 0, not an exception, and so does an empty trace.
INSTANTIATE_TEST_SUITE_P(
    Forms, TapReaderHeaders,
    testing::Values(HeaderCase{"(0007) - SAMPLE 0101 0202\n", 2},              // "-" K
                    HeaderCase{"(0007) 12:00 ch SAMPLE 0101\n", 1},           // E G K
                    HeaderCase{"(0007) 12 T 3 SAMPLE 0101\n", 1},             // E "T" x K
                    HeaderCase{"label: (0007) - SAMPLE 0101\n", 1},           // a leading label is skipped
                    HeaderCase{"[Ctrl 1 2 - [*,3] SAMPLE[] 0101\n", 1},       // "[Ctrl" and two more tokens
                    HeaderCase{"(0007) - [A] [B] SAMPLE 0101\n", 0},          // only one "[" token is passed
                    HeaderCase{"(0007) - XSAMPLE 0101\n", 0},                 // the keyword must start K
                    HeaderCase{"(0007) - X SAMPLE 0101\n", 0},                // X is K, SAMPLE an event word
                    HeaderCase{"SAMPLE 0101\n", 0}, HeaderCase{"\n\n\n", 0}, HeaderCase{"", 0}));

TEST_F(TapReader, EventLinesMakeTheirTexts) {
  // Thirteen lines give twelve events: "CTS on 5" has no parenthesised token before its number and
  // makes nothing. Page numbers get 10000 added before the name lookup, so Page 3 is looked up as
  // 10003.
  auto a = Read(event_line("Page 3") + event_line("Download 77") + event_line("Overlay 601") +
                event_line("TRAINPROGRESS 3") + event_line("TRACE 1A2") + event_line("KERNEL 1 22 333 4444") +
                event_line("KERNEL 1 2 3 4 5 6 7 8 9") + event_line("KERNEL") +
                event_line("DCD on (x) 6 0018 28800") + event_line("CTS on 5") + event_line("CTS off") +
                event_line("[x] CTS on (9) 1 0008") + event_line("DCD on (x) 12"));
  // KERNEL keeps at most eight words, padded to four digits. The ninth is dropped, and a full set
  // of eight ends without the trailing space that a shorter set has. KERNEL without words still
  // makes an event, with an empty text.
  EXPECT_THAT(event_texts(*a),
              ElementsAre(GetDownloadName(10003), "DOWNLOAD_77", GetDownloadName(601), "03", "1A2",
                          "0001 0022 0333 4444 ", "0001 0002 0003 0004 0005 0006 0007 0008", "",
                          "DCD on V.34 S TEP 28800", "CTS off", "CTS on V.21 S ", "DCD on V.90"));
  // One type for each event that was made, in trace order; the dropped CTS line has no entry here.
  const int types[] = {0, 0, 0, 2, 1, 4, 4, 4, 3, 3, 3, 3};
  for (int i = 0; i < a->BookmarkCount(); i++) EXPECT_EQ(a->Bookmarks()[i].event->type, types[i]) << i;
  EXPECT_EQ(a->EyeFlag(), 0);
}

TEST_F(TapReader, KeywordLinesWhoseArgumentsDoNotParseMakeNothing) {
  // Page 2147483647 fits an int by itself but no longer once 10000 is added, and Download
  // 4294967296 is 2^32, one more than 32 bits hold. TRAINPROGRESS needs its argument, unlike
  // KERNEL.
  auto a = Read(event_line("Download x") + event_line("Page -1") + event_line("Page 2147483647") +
                event_line("TRACE zz") + event_line("TRAINPROGRESS") + event_line("CTS maybe") +
                event_line("DCD on x") + event_line("Something 12") + event_line("Download 4294967296"));
  EXPECT_EQ(a->BookmarkCount(), 0);
  // With no sample and no event the analyser holds nothing to show.
  EXPECT_EQ(a->SampleCount(), 0);
}

TEST_F(TapReader, ComposedTextsAreCutToTheEventField) {
  std::string long_token(79, 'q');
  auto a = Read(event_line("DCD on (x) 4294967 0018 " + long_token));
  ASSERT_EQ(a->BookmarkCount(), 1);
  std::string text = a->Bookmarks()[0].event->text;
  EXPECT_EQ(text.size(), 47u);
  // The composed prefix up to and including the blank after TEP is 32 characters long, so 15 of
  // the 79 q's remain. A modulation number without a name of its own appears as MODULATION_ and
  // the number.
  EXPECT_EQ(text, std::string("DCD on MODULATION_4294967 S TEP " + long_token).substr(0, 47));
}

TEST_F(TapReader, EyeLinesKeep23PointsAndSetTheFlag) {
  std::string points;
  // The sixth point becomes "6x", which is not a number; the points around it must still be stored
  // in their own places.
  for (int i = 0; i < 23; i++) points += " " + std::to_string(i + 1) + (i == 5 ? "x" : "");
  auto a = Read(event_line("EYE" + points) + event_line("EYE 7FFF"));
  ASSERT_EQ(a->BookmarkCount(), 2);
  EXPECT_EQ(a->EyeFlag(), 1);
  unsigned short stored[23];
  // The text field of an EYE event holds 23 binary 16-bit values, 46 bytes, so it is copied out
  // with memcpy and must not be read as a string.
  memcpy(stored, a->Bookmarks()[0].event->text, sizeof stored);
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[4], 5);
  EXPECT_EQ(stored[5], 0) << "a word that does not parse gives 0";
  memcpy(stored, a->Bookmarks()[1].event->text, sizeof stored);
  EXPECT_EQ(stored[0], 0x7FFF);
  EXPECT_EQ(stored[22], 0);
}

TEST_F(TapReader, EventsAreBookmarkedAtTheNextSampleIndex) {
  // A bookmark is the number of samples read before the event. TRACE 2 and TRACE 3 follow three
  // samples with none between them, so both stand at 3.
  auto a = Read(event_line("TRACE 1") + sample_line({1, 2, 3}) + event_line("TRACE 2") + event_line("TRACE 3") +
                sample_line({4}) + event_line("TRACE 4"));
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(0, 3, 3, 4));
}

TEST_F(TapReader, WithoutSamplesEveryEventGetsASilentSampleOfItsOwn) {
  // With no samples in the trace, the four events would all fall on index 0. Each gets a sample of
  // 0xD5 in both directions instead, which keeps their indices apart.
  auto a = Read(event_line("TRACE 1") + event_line("KERNEL 1") + event_line("KERNEL 2") + event_line("CTS off"));
  ASSERT_EQ(a->SampleCount(), 4);
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(0, 1, 2, 3));
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(a->TransmitSamples()[i], 0xD5);
    EXPECT_EQ(a->ReceiveSamples()[i], 0xD5);
  }
}

TEST_F(TapReader, KernelRunsAreSpreadToTheNextKernelEvent) {
  // KERNEL 1 and KERNEL 2 are both read at sample 100 and KERNEL 3 at 160. The 60 samples between
  // are shared by the run of two, 30 each, which moves KERNEL 2 to 130.
  auto a = Read(sample_lines(std::vector<unsigned short>(100, 0xD5D5)) + event_line("KERNEL 1") +
                event_line("KERNEL 2") + sample_lines(std::vector<unsigned short>(60, 0xD5D5)) +
                event_line("KERNEL 3"));
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(100, 130, 160));
}

TEST_F(TapReader, ANulByteEndsTheReading) {
  // The NUL is added by count, because a string made from the literal "\0" would be empty.
  std::string text = sample_line({1, 2}) + std::string(1, '\0') + sample_line({3, 4});
  auto a = Read(text);
  EXPECT_EQ(a->SampleCount(), 2);
}

TEST_F(TapReader, ReadingStartsAtTheOffset) {
  std::string first = sample_line({1, 2}) + event_line("TRACE 1");
  std::string text = first + sample_line({3}) + event_line("TRACE 2");
  AnalysisParameters p;
  // The offset is in bytes and falls exactly on the start of the second sample line, so nothing of
  // the first part may show up in the result.
  p.offset = static_cast<long>(first.size());
  auto a = Read(text, p);
  ASSERT_EQ(a->SampleCount(), 1);
  EXPECT_EQ(a->TransmitSamples()[0], 3);
  EXPECT_THAT(event_texts(*a), ElementsAre("02"));
  p.offset = 100000;
  auto beyond = Read(text, p);
  EXPECT_EQ(beyond->SampleCount(), 0);
  EXPECT_EQ(beyond->BookmarkCount(), 0);
  p.offset = -5;  // a failed seek reads from the start
  EXPECT_EQ(Read(text, p)->SampleCount(), 3);
}

TEST_F(TapReader, ArraysGrowPastTheirFirstCapacity) {
  // 70000 samples (first capacity 65536) and 5000 events (first capacity 4096), interleaved.
  std::string text;
  // The words count up from 0 to 69999 and are cut to 16 bits, so each sample's index predicts its
  // value even after the wrap at 65536.
  std::vector<unsigned short> words(14);
  for (int line = 0; line < 5000; line++) {
    for (int i = 0; i < 14; i++) words[i] = static_cast<unsigned short>(line * 14 + i);
    text += sample_line(words) + event_line("TRACE " + std::to_string(line % 10));
  }
  auto a = Read(text);
  ASSERT_EQ(a->SampleCount(), 70000);
  ASSERT_EQ(a->BookmarkCount(), 5000);
  // Indices 65535 and 65536 lie on either side of the first capacity, where a faulty copy during
  // growth would show.
  for (int k : {0, 65535, 65536, 69999}) EXPECT_EQ(a->TransmitSamples()[k], k & 0xFF) << k;
  EXPECT_EQ(a->ReceiveSamples()[69999], (69999 >> 8) & 0xFF);
  for (int i = 0; i < 5000; i += 999) {
    EXPECT_EQ(a->Bookmarks()[i].sample, 14L * (i + 1)) << i;
    EXPECT_STREQ(a->Bookmarks()[i].event->text, ("0" + std::to_string(i % 10)).c_str()) << i;
  }
}

TEST(TapLimits, CapacitiesDoubleUpToTheLimitAndNoFurther) {
  EXPECT_EQ(next_capacity(4096, 1 << 24, "events"), 8192);
  // Doubling 3 would give 6, so the result is cut to the limit of 4. Only a capacity already at
  // the limit throws.
  EXPECT_EQ(next_capacity(3, 4, "samples"), 4);
  try {
    next_capacity(4, 4, "samples");
    FAIL() << "no exception";
  } catch (const vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcArrayIndexOverflow);
    EXPECT_STREQ(e.GetFile(), "analyser/analyser");
    EXPECT_STREQ(e.GetInfo(), "audio tap holds more than 4 samples");
  }
}

TEST_F(TapReader, AMissingTraceIsFileNotFoundWithThePath) {
  std::string path = dir.file("none.txt");
  try {
    vornAudioTapAnalyser a(path.c_str(), 0, 800000, 10000, 0, 0, 64);
    FAIL() << "no exception";
  } catch (const vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_EQ(e.GetError(), ENOENT);
    EXPECT_EQ(std::string(e.GetInfo()), path);
  }
}

// Constructor arguments that vary between the cases; the test fixes the others at 0.
struct BadParameters {
  long rangex, rangey, spot;
  int fftsize;
};

class TapParameters : public TapReader, public testing::WithParamInterface<BadParameters> {};

TEST_P(TapParameters, AreRefusedAsBadArguments) {
  // The trace must exist, or the constructor could fail with file-not-found instead of refusing
  // the arguments.
  dir.write("trace.txt", "");
  const BadParameters& p = GetParam();
  try {
    vornAudioTapAnalyser a(trace_path().c_str(), 0, p.rangex, p.rangey, 0, p.spot, p.fftsize);
    FAIL() << "no exception";
  } catch (const vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcBadArguments);
  }
}

// Each row differs from 64, 10, 0, 64 in a single value, so a failing row points at one check. The
// value 1L << 40 does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, TapParameters,
                         testing::Values(BadParameters{0, 10, 0, 64}, BadParameters{64, 0, 0, 64},
                                         BadParameters{64, 10, 0, 100}, BadParameters{64, 10, 0, 0},
                                         BadParameters{64, 10, 0, 2048}, BadParameters{-1, 10, 0, 64},
                                         BadParameters{1L << 40, 10, 0, 64}, BadParameters{64, 10, 1L << 40, 64}));

}  // namespace
