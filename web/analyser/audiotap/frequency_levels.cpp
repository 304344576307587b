/*
 * Measures the signal around the spot: a level in decibels, a logarithmic spectrum and the two
 * strongest frequencies for each direction. Both calculations take n samples centred on the spot
 * through Linear, which gives 0 outside the trace, so a window may overhang either end. The
 * numbers go to results and the spectrum arrays, where the pictures pick them up.
 */
#include <cmath>

#include "audiotap_analyser.h"
#include "fft.h"
#include "g711.h"
#include "tap_fault.h"

namespace {

// The centroid frequency of bin m and its neighbours (bin 0, the DC, never counts).
long centroid(const double* power, int m, int bins) {
  double s = m == 0 ? 0 : std::sqrt(power[m]);
  double t = m * s;
  for (int k : {m - 1, m + 1}) {
    if (k < 1 || k > bins - 1) continue;
    s += std::sqrt(power[k]);
    t += k * std::sqrt(power[k]);
  }
  if (s == 0) return 0;
  // Bins are 4000 / bins Hz apart. With 128 bins and equal neighbours around bin 32 this gives 32
  // * 31.25 = 1000 Hz; uneven neighbours pull the result towards the stronger one.
  return static_cast<long>(std::floor(4000 * t / (s * bins) + 0.5));
}

// The bin of greatest power among 1..bins-1 outside [left, right]; the lowest on equal powers, 0 with none.
int peak(const double* power, int bins, int left, int right) {
  int best = 0;
  double best_power = 0;
  for (int k = 1; k < bins; k++) {
    if (k >= left && k <= right) continue;
    if (power[k] > best_power) {
      best = k;
      best_power = power[k];
    }
  }
  return best;
}

}  // namespace

int vornAudioTapAnalyser::Linear(long index, const unsigned char* samples) const {
  if (index < 0 || index >= sample_count) return 0;
  return g711_linear(samples[index], use_ulaw);
}

double vornAudioTapAnalyser::Level(const unsigned char* samples, int n) const {
  double sum = 0;
  for (int k = 0; k < n; k++) {
    double v = Linear(spot - n / 2 + k, samples);
    sum += v * v;
  }
  // The factors are 2^-24 and 2^-22, so a root mean square of 4096 in u-law or 2048 in A-law reads
  // 0 dB.
  double e = sum / n * (use_ulaw ? 5.9604644775390625e-08 : 2.384185791015625e-07);
  // The floor keeps log10 away from 0 and meets the formula at -99.9 dB.
  return e < std::pow(10.0, -9.99) ? -99.9 : 10 * std::log10(e);
}

static void check_transform_size(int n) {
  if (n != 64 && n != 128 && n != 256 && n != 512 && n != 1024) TAP_THROW(vornExcBadArguments, 0, "transform size");
}

void vornAudioTapAnalyser::CalculateLevels(int n) {
  check_transform_size(n);
  results.transmit_level = Level(transmit, n);
  results.receive_level = Level(receive, n);
}

void vornAudioTapAnalyser::Spectrum(const unsigned char* samples, short* spectrum, long* f1, long* f2) {
  int n = results.bins * 2;
  int bins = results.bins;
  TComplexFloat data[fft_max_size];
  for (int k = 0; k < n; k++) data[k] = {static_cast<float>(Linear(spot - n / 2 + k, samples)), 0};
  FFTWindow(data, n, 0.5f);
  FFTCalc(data, n);

  double power[fft_max_size / 2];
  // Dividing by n squared makes the result independent of the transform size. After the window, a
  // sine of amplitude 8 centred on a bin gives 250 * 64 / 16 = 1000, stored as 50 ln(1000) = 345.
  double scale = 250.0 / (static_cast<double>(n) * n);
  // A constant gives twice the magnitude of a sine of equal amplitude, so its power is divided by
  // 4 to match.
  power[0] = static_cast<double>(data[0].re) * data[0].re * scale / 4;
  for (int k = 1; k < bins; k++)
    power[k] = (static_cast<double>(data[k].re) * data[k].re + static_cast<double>(data[k].im) * data[k].im) * scale;
  for (int k = 0; k < bins; k++)
    spectrum[k] = power[k] > 1 ? static_cast<short>(50 * std::log(power[k])) : 0;

  int m1 = peak(power, bins, 0, 0);
  *f1 = centroid(power, m1, bins);
  // Walks down both flanks of the first peak until the power rises again, so that its own slope is
  // not taken for the second peak. Powers 1, 5, 9, 4, 2, 6 in bins 1 to 6 exclude bins 1 to 5.
  int left = m1, right = m1;
  while (left > 1 && power[left - 1] <= power[left]) left--;
  while (right < bins - 1 && power[right + 1] <= power[right]) right++;
  *f2 = centroid(power, peak(power, bins, left, right), bins);
}

void vornAudioTapAnalyser::CalculateFFT(int n) {
  check_transform_size(n);
  // Must be set before the calls, since Spectrum derives its transform size from it.
  results.bins = n / 2;
  Spectrum(transmit, transmit_spectrum, &results.transmit_f1, &results.transmit_f2);
  Spectrum(receive, receive_spectrum, &results.receive_f1, &results.receive_f2);
}
