/*
 * Windows and transforms complex data in place, taking its sines and cosines from one shared
 * quarter-wave table. FFTInit must fill that table before FFTWindow or FFTCalc is called.
 */
#include "fft.h"

#include <cmath>
#include <utility>

float CosinusTable[1024];

void FFTInit() {
  const float step = static_cast<float>(2 * M_PI / 1024);
  for (int i = 0; i < 256; i++) CosinusTable[i] = std::cos(i * step);
}

void FFTWindow(TComplexFloat* data, int n, float a) {
  auto scale = [data](int k, float factor) {
    data[k].re *= factor;
    data[k].im *= factor;
  };
  // A shorter transform steps through the same table: n = 256 uses every fourth entry. One cosine
  // serves four mirrored points, and the point n / 2 is left alone because its factor is exactly
  // 1.
  int stride = fft_max_size / n;
  scale(0, 1 - 2 * a);
  scale(n / 4, 1 - a);
  scale(3 * n / 4, 1 - a);
  for (int k = 1; k < n / 4; k++) {
    float c = CosinusTable[k * stride];
    scale(k, (1 - a) - a * c);
    scale(n - k, (1 - a) - a * c);
    scale(n / 2 - k, (1 - a) + a * c);
    scale(n / 2 + k, (1 - a) + a * c);
  }
}

// e^(i 2 pi t / 1024) for 0 <= t < 512, from the quarter-wave table.
static TComplexFloat twiddle(int t) {
  // The sine is the cosine read backwards, so t = 0 relies on entry 256 being 0.
  if (t < 256) return {CosinusTable[t], CosinusTable[256 - t]};
  if (t == 256) return {0, 1};
  return {-CosinusTable[512 - t], CosinusTable[t - 256]};
}

void FFTCalc(TComplexFloat* data, int n) {
  for (int h = n / 2; h >= 1; h /= 2) {
    for (int block = 0; block < n; block += 2 * h) {
      for (int q = 0; q < h; q++) {
        TComplexFloat& x = data[block + q];
        TComplexFloat& y = data[block + q + h];
        TComplexFloat d = {x.re - y.re, x.im - y.im};
        x = {x.re + y.re, x.im + y.im};
        // The index stays below 512 because q < h; h = 4 and q = 1 give 128, an eighth of a turn.
        TComplexFloat w = twiddle(q * fft_max_size / (2 * h));
        y = {d.re * w.re - d.im * w.im, d.re * w.im + d.im * w.re};
      }
    }
  }
  // The passes leave the results in bit-reversed order. j counts along with i in reversed bits
  // (for n = 8: 4, 2, 6, 1, ...), and i < j swaps each pair once.
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
}
