/*
 * Paints the signal, spectrum and eye pictures from small generated traces and probes single
 * pixels at positions worked out from the drawing geometry. The signal and spectrum tests rely on
 * the column and row constants below, the eye tests on their own four spots. Signals are chosen so
 * that a sample or point lands on a known pixel, and a neighbouring pixel is often checked too, to
 * show where a line or mark ends. The status line and waveform labels are compared as text.
 */
#include <gtest/gtest.h>

#include "tap_fixture.h"
#include "tap_pictures.h"

namespace {

int colour_at(const vornImage& image, int x, int y) { return gdImageGetPixel(image.get(), x, y); }

// Both corners belong to the rectangle.
int count_colour(const vornImage& image, int colour, int x1, int y1, int x2, int y2) {
  int count = 0;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) count += colour_at(image, x, y) == colour;
  return count;
}

// The receive area of the signal and spectrum pictures: (32, 32), 448 x 204; centre column 256, zero row 134.
constexpr int xc = 256, yc = 134, bottom = 235;

class SignalPicture : public TapTest, public testing::Test {
 protected:
  // The analyser stays in the fixture after painting, so a test can still ask it for the status
  // line. Another call replaces it.
  vornImage Paint(const std::string& trace, long spot, long rangex, long rangey = 10000, int fftsize = 64) {
    AnalysisParameters p;
    p.spot = spot;
    p.rangex = rangex;
    p.rangey = rangey;
    p.fftsize = fftsize;
    analyser = Read(trace, p);
    return analyser->PaintSignal();
  }
  std::unique_ptr<vornAudioTapAnalyser> analyser;
};

// The receive code goes into the high byte and the transmit code into the low byte. Both are
// A-law.
std::vector<unsigned short> constant(int count, int receive_value, int transmit_value = 0) {
  unsigned short word = static_cast<unsigned short>(encode(receive_value, 0) << 8 | encode(transmit_value, 0));
  return std::vector<unsigned short>(count, word);
}

TEST_F(SignalPicture, OnePixelPerSampleDrawsTheWaveformAndTheAnalysisWindow) {
  // rangex 446 is the area's inner width: sample k sits at column 256 + (k - spot).
  vornImage image = Paint(sample_lines(constant(1000, 1008)), 500, 446, 4032, 64);
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSX(image.get()), 512);
  EXPECT_EQ(gdImageSY(image.get()), 480);
  const vornChartColours& c = chart_colours;
  // 1008 of rangey 4032 is 202 * 1008 / 4032 = 50 rows above the zero line.
  for (int x : {40, 150, 300, 470}) {
    EXPECT_EQ(colour_at(image, x, yc - 50), c.blue) << x;
    EXPECT_NE(colour_at(image, x, yc - 51), c.blue) << x;
  }
  EXPECT_EQ(colour_at(image, 100, yc), c.dkgrey) << "zero line";
  // The three red lines mark the spot and the two ends of the analysis window, 32 samples to
  // either side for an fftsize of 64. At one column per sample they stand at 224, 256 and 288.
  for (int X : {xc, xc - 32, xc + 32}) {
    EXPECT_EQ(colour_at(image, X, 200), c.red) << X;
    EXPECT_EQ(colour_at(image, X, 33), c.red) << X;
  }
  EXPECT_EQ(colour_at(image, xc + 33, 200), c.white);
  EXPECT_EQ(colour_at(image, 32, 100), c.black) << "frame";
  EXPECT_EQ(colour_at(image, 481, 100), c.black) << "frame";
  EXPECT_EQ(colour_at(image, 34, 46), c.grey) << "label box";
}

TEST_F(SignalPicture, ANegativeValueThatRoundsToZeroRowsLiesBelowTheZeroLine) {
  // With rangey 10000 the height is 202 * 1 / 10000 = 0 rows, so without special treatment the
  // sign would be lost on the zero line.
  vornImage image = Paint(sample_lines(constant(1000, -1)), 500, 446);
  EXPECT_EQ(colour_at(image, 100, yc + 1), chart_colours.blue);
  EXPECT_EQ(colour_at(image, 100, yc), chart_colours.dkgrey);
}

TEST_F(SignalPicture, ManySamplesPerColumnShowTheirSpan) {
  // A full-scale 1000 Hz tone over 800000 samples per area: every column spans the whole swing.
  std::vector<unsigned short> words;
  // tone_words puts the tone in the transmit byte; the shift moves it to the receive byte, the
  // direction drawn in the area probed here.
  for (unsigned short w : tone_words(8000, 1000, 4032, 0)) words.push_back(static_cast<unsigned short>(w << 8));
  // 4000 samples over 446 columns are nearly 9 per column, more than the 8 samples of one period
  // at 1000 Hz. Each column therefore meets both a high and a low of the tone.
  vornImage image = Paint(sample_lines(words), 4000, 4000, 4032);
  const vornChartColours& c = chart_colours;
  // Columns 256 - 223 .. 256 + 223 cover samples 2000 .. 6000, all tone.
  for (int x : {60, 150, 300, 470}) {
    EXPECT_EQ(colour_at(image, x, yc - 80), c.blue) << x;
    EXPECT_EQ(colour_at(image, x, yc + 90), c.blue) << x;
  }
}

TEST_F(SignalPicture, TimeTicksDependOnTheRange) {
  std::string trace = sample_lines(constant(100, 0));
  vornImage wide = Paint(trace, 50, 800000);
  // Nothing grey in the area but the label box.
  EXPECT_EQ(count_colour(wide, chart_colours.grey, 33, 48, 480, 236), 0);
  vornImage narrow = Paint(trace, 50, 800);
  // 8 samples are 4 columns: short ticks at the zero line, top and bottom.
  EXPECT_EQ(colour_at(narrow, xc + 4, yc - 4), chart_colours.grey);
  // Columns round down on both sides of the spot: 8 * 446 / 800 is 4.46, which gives 4 on the
  // right but -5 on the left.
  EXPECT_EQ(colour_at(narrow, xc - 5, yc - 4), chart_colours.grey);
  EXPECT_EQ(colour_at(narrow, xc + 4, bottom), chart_colours.grey);
  // The short tick has ended 6 rows above the zero line, while the longer tick below is still
  // there at 10 rows.
  EXPECT_EQ(colour_at(narrow, xc + 4, yc - 6), chart_colours.white);
  // 80 samples are 44 columns: longer ticks.
  EXPECT_EQ(colour_at(narrow, xc + 44, yc - 10), chart_colours.grey);
  EXPECT_EQ(colour_at(narrow, xc + 44, bottom - 8), chart_colours.grey);
}

TEST_F(SignalPicture, EventsGetMarkersInTheirTypeColours) {
  std::string trace = sample_lines(constant(150, 0)) + event_line("TRACE 1") + sample_lines(constant(20, 0)) +
                      event_line("CTS off") + sample_lines(constant(20, 0)) + event_line("Download 1") +
                      sample_lines(constant(20, 0)) + event_line("KERNEL 5") + sample_lines(constant(100, 0));
  vornImage image = Paint(trace, 100, 446);
  const vornChartColours& c = chart_colours;
  // The events follow at samples 150, 170, 190 and 210. With the spot at 100 and one column per
  // sample they stand 50, 70, 90 and 110 columns right of the centre.
  struct {
    int column, colour;
  } markers[] = {{xc + 50, c.yellow}, {xc + 70, c.orange}, {xc + 90, c.green}};
  // The foot of a marker is lopsided: two columns left of the line its colour stops 2 rows above
  // the bottom, two columns right of it 4 rows above.
  for (const auto& m : markers) {
    EXPECT_EQ(colour_at(image, m.column, 100), m.colour) << m.column;
    EXPECT_EQ(colour_at(image, m.column - 2, bottom - 2), m.colour) << m.column;
    EXPECT_NE(colour_at(image, m.column - 2, bottom - 3), m.colour) << m.column;
    EXPECT_EQ(colour_at(image, m.column + 2, bottom - 4), m.colour) << m.column;
    EXPECT_NE(colour_at(image, m.column + 2, bottom - 5), m.colour) << m.column;
  }
  EXPECT_EQ(colour_at(image, xc + 110, 100), c.white) << "kernel events have no marker";
}

TEST_F(SignalPicture, TheStatusLineShowsTheEventsInForceAtTheSpot) {
  std::string trace = event_line("Page 5") + event_line("TRACE 1") + sample_lines(constant(10, 0)) +
                      event_line("TRACE 2") + event_line("DCD on (x) 6 0008 33600") + event_line("KERNEL 7") +
                      sample_lines(constant(10, 0)) + event_line("TRACE 3") + sample_lines(constant(10, 0));
  // The events lie at samples 0, 10 and 20. At 15 the second trace event has replaced the first,
  // the third is still to come, and the page event from sample 0 still holds.
  Paint(trace, 15, 446);
  EXPECT_STREQ(analyser->StatusLine(), "V.34 page 02 DCD on V.34 S 33600 0007  ");
  // At 5 the carrier and kernel events of sample 10 have not happened yet, so their parts are
  // missing from the text.
  Paint(trace, 5, 446);
  EXPECT_STREQ(analyser->StatusLine(), "V.34 page 01 ");
}

// One label case: the codes of one direction, the spot whose code is shown, the law, and the text
// expected for it.
struct LabelCase {
  std::vector<unsigned char> samples;
  long spot;
  int use_ulaw;
  const char* label;
};

class WaveformLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(WaveformLabels, ShowSignMagnitudeAndLinearValue) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(WaveformLabel("Rx", c.samples.data(), static_cast<long>(c.samples.size()), c.spot, c.use_ulaw), c.label);
}

// The first number is the code's magnitude bits after the law's inversion: A-law 0x00 becomes
// 0x55, hence -85, and 0xAA becomes 0xFF, hence +127. Without samples the label reads as for code
// 0x00. A spot beyond either end takes the nearest sample, so spot 9 of two shows the last and
// spot -3 the first.
INSTANTIATE_TEST_SUITE_P(Cases, WaveformLabels,
                         testing::Values(LabelCase{{}, 0, 0, "Rx: -85/-688"}, LabelCase{{0xD5}, 0, 0, "Rx: +0/1"},
                                         LabelCase{{0x55}, 0, 0, "Rx: -0/-1"},
                                         LabelCase{{0xD5, 0xAA}, 9, 0, "Rx: +127/4032"},
                                         LabelCase{{0x2A, 0xD5}, -3, 0, "Rx: -127/-4032"},
                                         LabelCase{{0xFF}, 0, 1, "Rx: +0/0"}, LabelCase{{0x00}, 0, 1, "Rx: -127/-8031"},
                                         LabelCase{{0x80}, 0, 1, "Rx: +127/8031"}));

class SpectrumPicture : public TapTest, public testing::Test {};

TEST_F(SpectrumPicture, The64PointCurveHas32PointsOnTheBinValues) {
  AnalysisParameters p;
  p.spot = 128;
  // Low enough that the peak stays below the label box.
  auto a = Read(sample_lines(tone_words(256, 1000, 1000, 0)), p);
  a->CalculateLevels(64);
  // CalculateFFT is not called in this test, so the bins compared below have to be filled by the
  // time PaintSpectrum returns.
  vornImage image = a->PaintSpectrum();
  ASSERT_TRUE(image);
  // Transmit area (32, 244), 448 x 208: W 446, H 206.
  for (int i = 0; i < 32; i++) {
    // Both divisions drop the fraction, as the drawing must: bin 8 lies at 33 + 111 = 144. A value
    // of 1000 would reach the top row, 245.
    int X = 33 + i * 446 / 32;
    int Y = 244 + 208 - 1 - a->TransmitSpectrum()[i] * 206 / 1000;
    EXPECT_EQ(colour_at(image, X, Y), chart_colours.blue) << "bin " << i;
  }
  // Makes sure that the curve has a real peak; a flat spectrum would pass the loop above just as
  // well.
  EXPECT_GT(a->TransmitSpectrum()[8], 700);
  // Level lines of the receive area (H 202): every 2 dB in grey, every 10 dB in dark grey.
  EXPECT_EQ(colour_at(image, 100, 235 - 4), chart_colours.grey);
  EXPECT_EQ(colour_at(image, 100, 235 - 23), chart_colours.dkgrey);
  EXPECT_EQ(colour_at(image, 100, 235 - 2), chart_colours.white);
  // Frequency lines every 500 Hz (dark grey every 1000 Hz).
  EXPECT_EQ(colour_at(image, 33 + 446 / 8, 150), chart_colours.grey);
  EXPECT_EQ(colour_at(image, 33 + 446 / 4, 150), chart_colours.dkgrey);
}

class EyePicture : public TapTest, public testing::Test {
 protected:
  // Point word of signed l (x) and u (y).
  static std::string point(int l, int u) {
    char text[8];
    // The masks keep the sign bits of a negative value out of the other byte: point(90, -90) gives
    // A65A.
    snprintf(text, sizeof text, "%X", (u & 0xFF) << 8 | (l & 0xFF));
    return text;
  }
};

// Centre of the eye area (32, 32), 448 x 416: cx 256, cy 240; l = 90 is 156 columns, u = 90 is 145 rows.
struct Spot {
  int x, y;
};
// Each spot is the pixel where one of the marked points below lands, with u counted upwards: (90,
// 90) is column 256 + 156 and row 240 - 145.
constexpr Spot skipped{412, 95}, older{412, 385}, newest{100, 95}, too_new{100, 385};

TEST_F(EyePicture, DrawsTheThousandPointsUpToTheSpot) {
  // Fifty eye records 100 samples apart; the spot lies 50 samples after record 48, so record 49 gives
  // points 0 to 11 (50 * 23 / 100) and records 6 to 48 the other 988: point 0 of record 6 is skipped.
  std::string trace;
  std::string silence = sample_lines(std::vector<unsigned short>(100, 0xD5D5));
  for (int r = 0; r < 50; r++) {
    std::string line = "EYE";
    for (int i = 0; i < 23; i++) {
      // The filler points sit halfway out, away from the four spots that are probed, so a colour
      // found there comes from a marked point.
      std::string p = point(45, 45);
      if (r == 6 && i == 0) p = point(90, 90);
      // This is the oldest point still drawn, one place after the one that drops out.
      if (r == 6 && i == 1) p = point(90, -90);
      // Points 12 to 22 lie after the spot and get a position of their own, so that drawing one of
      // them would show.
      if (r == 49) p = i <= 11 ? point(-90, 90) : point(-90, -90);
      line += " " + p;
    }
    trace += silence + event_line(line);
  }
  AnalysisParameters p;
  // Record r lies at sample (r + 1) * 100, which puts record 48 at 4900 and the spot at 4950.
  p.spot = 48 * 100 + 100 + 50;
  auto a = Read(trace, p);
  ASSERT_EQ(a->EyeFlag(), 1);
  vornImage image = a->PaintEye();
  const vornChartColours& c = chart_colours;
  EXPECT_EQ(colour_at(image, skipped.x, skipped.y), c.black);
  EXPECT_EQ(colour_at(image, older.x, older.y), c.dkgrey);
  EXPECT_EQ(colour_at(image, older.x + 2, older.y), c.black) << "outline";
  EXPECT_EQ(colour_at(image, newest.x, newest.y), c.white);
  EXPECT_EQ(colour_at(image, too_new.x, too_new.y), c.black);
}

TEST_F(EyePicture, FewPointsAreAllNewest) {
  // The spot stays at its default of 0, before the record at sample 10.
  auto a = Read(sample_lines(std::vector<unsigned short>(10, 0xD5D5)) + event_line("EYE " + point(90, -90)) +
                sample_lines(std::vector<unsigned short>(10, 0xD5D5)));
  vornImage image = a->PaintEye();
  EXPECT_EQ(colour_at(image, older.x, older.y), chart_colours.white);
  // The other 22 points are 0: at the centre.
  EXPECT_EQ(colour_at(image, 256, 240), chart_colours.white);
}

TEST_F(EyePicture, WithoutARecordAfterTheSpotOnlyTheGridIsDrawn) {
  AnalysisParameters p;
  // The single record lies at sample 10, before the spot.
  p.spot = 50;
  auto a = Read(sample_lines(std::vector<unsigned short>(10, 0xD5D5)) + event_line("EYE " + point(90, -90)) +
                sample_lines(std::vector<unsigned short>(100, 0xD5D5)),
                p);
  vornImage image = a->PaintEye();
  const vornChartColours& c = chart_colours;
  // The count starts at row 48 to keep clear of the label at the top of the area.
  EXPECT_EQ(count_colour(image, c.white, 33, 48, 480, 448), 0);
  EXPECT_EQ(colour_at(image, 256, 300), c.dkgrey) << "vertical axis";
  EXPECT_EQ(colour_at(image, 300, 240), c.dkgrey) << "horizontal axis";
  EXPECT_EQ(colour_at(image, 300, 300), c.black);
}

}  // namespace
