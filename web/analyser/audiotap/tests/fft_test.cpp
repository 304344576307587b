/*
 * Checks the in-place transform, its cosine table and its window against values computed directly
 * with the standard maths functions. Impulses fix the scale and the sign of the exponent, random
 * data covers the sizes from 2 to 1024, and the window is tried on constant data so that its
 * weights can be read off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "fft.h"

namespace {

class Fft : public testing::Test {
 protected:
  void SetUp() override { FFTInit(); }
};

TEST_F(Fft, CosineTableHoldsAQuarterWave) {
  for (int i = 0; i < 256; i++) EXPECT_NEAR(CosinusTable[i], std::cos(2 * M_PI * i / 1024), 1e-6) << i;
  // The quarter wave ends at cos(90 degrees), which has to be exactly zero and not merely close to
  // it.
  EXPECT_EQ(CosinusTable[256], 0.0f);
}

TEST_F(Fft, ImpulseAtZeroGivesOneInEveryBin) {
  std::vector<TComplexFloat> data(64, TComplexFloat{0, 0});
  data[0].re = 1;
  FFTCalc(data.data(), 64);
  for (int k = 0; k < 64; k++) {
    EXPECT_FLOAT_EQ(data[k].re, 1) << k;
    EXPECT_FLOAT_EQ(data[k].im, 0) << k;
  }
}

TEST_F(Fft, ImpulseAtOneTurnsForwardWithPositiveExponent) {
  for (int n : {2, 4, 16, 128, 1024}) {
    std::vector<TComplexFloat> data(n, TComplexFloat{0, 0});
    data[1].re = 1;
    FFTCalc(data.data(), n);
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(data[k].re, std::cos(2 * M_PI * k / n), 1e-5) << n << " bin " << k;
      // The sign shows here: for n = 4, bin 1 must be (0, 1), where a negative exponent would give
      // (0, -1).
      EXPECT_NEAR(data[k].im, std::sin(2 * M_PI * k / n), 1e-5) << n << " bin " << k;
    }
  }
}

TEST_F(Fft, MatchesTheDirectTransformForEverySize) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-4000, 4000);
  for (int n = 2; n <= 1024; n *= 2) {
    std::vector<TComplexFloat> data(n);
    for (auto& d : data) d = {value(random), value(random)};
    // The direct sum has to be finished before FFTCalc, which overwrites its input.
    std::vector<std::complex<double>> expected(n);
    for (int k = 0; k < n; k++)
      for (int m = 0; m < n; m++)
        expected[k] += std::complex<double>(data[m].re, data[m].im) * std::polar(1.0, 2 * M_PI * m * k / n);
    FFTCalc(data.data(), n);
    // A bin adds up n values of up to 4000 per component, so the tolerance grows with n: about 41
    // for n = 1024.
    double scale = 4000.0 * n;
    for (int k = 0; k < n; k++) {
      EXPECT_NEAR(data[k].re, expected[k].real(), scale * 1e-5) << n << " bin " << k;
      EXPECT_NEAR(data[k].im, expected[k].imag(), scale * 1e-5) << n << " bin " << k;
    }
  }
}

TEST_F(Fft, WindowIsTheRaisedCosineWithTheMiddleUntouched) {
  for (int n : {4, 64, 1024}) {
    for (float a : {0.5f, 0.46f}) {
      std::vector<TComplexFloat> data(n, TComplexFloat{2, -3});
      FFTWindow(data.data(), n, a);
      for (int k = 0; k < n; k++) {
        // The formula gives 1 in the middle as well, (1 - a) + a. For n = 4 and a = 0.5 the
        // weights are 0, 0.5, 1, 0.5.
        double w = k == n / 2 ? 1 : (1 - a) - a * std::cos(2 * M_PI * k / n);
        EXPECT_NEAR(data[k].re, 2 * w, 1e-5) << n << " " << k;
        EXPECT_NEAR(data[k].im, -3 * w, 1e-5) << n << " " << k;
      }
    }
  }
}

}  // namespace
