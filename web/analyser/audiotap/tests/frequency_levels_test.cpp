/*
 * Checks the levels, peak frequencies and spectrum that the analyser derives from a window of
 * fftsize samples centred on the spot. Analyse turns sample words into a trace, reads it and runs
 * both calculations; the tests then compare the results with figures worked out from the signal.
 * Most signals put a tone in the transmit byte and leave the receive byte at silence, so the two
 * directions can be checked against each other.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "g711.h"
#include "tap_fixture.h"
#include "vorn_exception.h"

namespace {

class Spectrum : public TapTest, public testing::Test {
 protected:
  std::unique_ptr<vornAudioTapAnalyser> Analyse(const std::vector<unsigned short>& words, long spot, int fftsize,
                                                int use_ulaw = 0) {
    AnalysisParameters p;
    p.spot = spot;
    p.fftsize = fftsize;
    p.use_ulaw = use_ulaw;
    auto a = Read(sample_lines(words), p);
    a->CalculateLevels(fftsize);
    a->CalculateFFT(fftsize);
    return a;
  }
};

TEST_F(Spectrum, SilenceLevelsFollowTheLaw) {
  auto alaw = Analyse(std::vector<unsigned short>(256, 0xD5D5), 128, 64);
  // The A-law silence code expands to 1, not 0, so its mean square is 1 and the level is that of
  // the scale factor alone.
  EXPECT_NEAR(alaw->Results().transmit_level, 10 * std::log10(std::pow(2.0, -22)), 1e-9);
  EXPECT_NEAR(alaw->Results().transmit_level, -66.2, 0.05);
  auto ulaw = Analyse(std::vector<unsigned short>(256, 0xFFFF), 128, 64, 1);
  // Mu-law silence expands to 0, which has no logarithm; -99.9 is the level reported instead, and
  // the comparison is exact.
  EXPECT_EQ(ulaw->Results().transmit_level, -99.9);
  EXPECT_EQ(ulaw->Results().receive_level, -99.9);
  EXPECT_EQ(ulaw->Results().transmit_f1, 0);
  EXPECT_EQ(ulaw->Results().transmit_f2, 0);
  for (int k = 0; k < 32; k++) EXPECT_EQ(ulaw->TransmitSpectrum()[k], 0) << k;
}

class ToneSizes : public Spectrum, public testing::WithParamInterface<int> {};

TEST_P(ToneSizes, AThousandHertzToneIsFoundInEveryTransformSize) {
  int n = GetParam();
  const int amplitude = 2000;
  // The largest window, 1024 samples around 1024, covers 512 to 1535 and so still lies wholly
  // inside the tone.
  auto a = Analyse(tone_words(2048, 1000, amplitude, 0), 1024, n);
  const tagTapResults& r = a->Results();
  EXPECT_EQ(r.bins, n / 2);
  // 1000 Hz falls exactly on bin n / 8 for each size, so the estimate has to be exact.
  EXPECT_EQ(r.transmit_f1, 1000);
  // The mean square of the window's decoded values, scaled by 2^-22; a sine of amplitude A has A^2 / 2,
  // which A-law quantisation of a tone locked to the sampling raises by about a tenth of a dB.
  double sum = 0;
  for (int k = 1024 - n / 2; k < 1024 + n / 2; k++) sum += std::pow(ExpandAlawTable[a->TransmitSamples()[k]], 2);
  EXPECT_NEAR(r.transmit_level, 10 * std::log10(sum / n * std::pow(2.0, -22)), 1e-9);
  EXPECT_NEAR(r.transmit_level, 10 * std::log10(amplitude * amplitude / 2.0 * std::pow(2.0, -22)), 0.15);
  EXPECT_NEAR(r.receive_level, -66.2, 0.05);
  // The receive direction is A-law silence (value 1): the window's leakage into bin 1 is the peak.
  EXPECT_EQ(r.receive_f1, std::lround(8000.0 / n));
  for (int k = 2; k < n / 2; k++) EXPECT_EQ(a->ReceiveSpectrum()[k], 0) << k;
  // The tone's bin stands out: about 50 ln of its power, 11.5 per decibel.
  int peak = a->TransmitSpectrum()[n / 8];
  // The window spreads the tone into the two neighbouring bins, so these are left out. The margin
  // of 300 is about 26 dB at 11.5 per decibel.
  for (int k = 0; k < n / 2; k++)
    if (k < n / 8 - 1 || k > n / 8 + 1) {
      EXPECT_LT(a->TransmitSpectrum()[k], peak - 300) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToneSizes, testing::Values(64, 128, 256, 512, 1024));

TEST_F(Spectrum, AFullScaleToneReachesAboutAThousand) {
  auto a = Analyse(tone_words(256, 1000, 4032, 0), 128, 64);
  int peak = a->TransmitSpectrum()[8];
  // The formula below gives about 968, which lies between these two limits.
  EXPECT_GT(peak, 940);
  EXPECT_LT(peak, 1000);
  // 50 ln P with P = (A n / 4)^2 * 250 / n^2 for a tone on a bin under the Hann window.
  EXPECT_NEAR(peak, 50 * std::log(4032.0 * 4032.0 / 16 * 250), 2);
}

TEST_F(Spectrum, HalfAWindowOfToneIsThreeDecibelsLower) {
  auto full = Analyse(tone_words(512, 1000, 2000, 0), 256, 256);
  // The window runs from 384 to 639 but the trace ends at 511. The 128 missing samples add no
  // power yet still count in the mean, which halves it.
  auto half = Analyse(tone_words(512, 1000, 2000, 0), 512, 256);
  EXPECT_NEAR(full->Results().transmit_level - half->Results().transmit_level, 10 * std::log10(2.0), 0.05);
}

TEST_F(Spectrum, TheSecondPeakLiesOutsideTheFlanksOfTheFirst) {
  std::vector<unsigned short> words;
  // With 64 points a bin is 125 Hz wide, so the tones sit exactly on bins 8 and 20. Their sum
  // stays below 2100 and is not clipped.
  for (int i = 0; i < 256; i++) {
    double v = 1500 * std::sin(2 * M_PI * 1000 * i / 8000) + 600 * std::sin(2 * M_PI * 2500 * i / 8000);
    words.push_back(static_cast<unsigned short>(0xD500 | encode(static_cast<int>(std::lround(v)), 0)));
  }
  auto a = Analyse(words, 128, 64);
  EXPECT_EQ(a->Results().transmit_f1, 1000);
  EXPECT_EQ(a->Results().transmit_f2, 2500);
}

TEST_F(Spectrum, ToneBetweenBinsIsEstimatedNearItsFrequency) {
  // Bins are 7.8 Hz apart here, and 1770 lies between bin 226 at 1765.6 and bin 227 at 1773.4.
  auto a = Analyse(tone_words(4096, 1770, 3000, 1), 2048, 1024, 1);
  EXPECT_NEAR(a->Results().transmit_f1, 1770, 4);
  EXPECT_EQ(a->Results().receive_level, -99.9);
}

TEST_F(Spectrum, AWindowOutsideTheTraceCountsAsNothing) {
  // The trace ends at sample 255 while the window starts at 4968.
  auto a = Analyse(tone_words(256, 1000, 2000, 0), 5000, 64);
  EXPECT_EQ(a->Results().transmit_level, -99.9);
  EXPECT_EQ(a->Results().transmit_f1, 0);
  EXPECT_EQ(a->Results().transmit_f2, 0);
}

TEST_F(Spectrum, OnlyTheTransformSizesOfThePageAreTaken) {
  auto a = Analyse(tone_words(256, 1000, 2000, 0), 128, 64);
  // 32 and 2048 are the powers of two next to the accepted range, and 100 lies inside it without
  // being a power of two.
  for (int n : {0, 32, 100, 2048}) {
    EXPECT_THROW(a->CalculateFFT(n), vornException) << n;
    EXPECT_THROW(a->CalculateLevels(n), vornException) << n;
  }
}

}  // namespace
