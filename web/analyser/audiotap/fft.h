// Small in-place radix-2 transform with a quarter-wave cosine table.
#pragma once

struct TComplexFloat {
  float re;
  float im;
};

// Entries 0 to 255 hold cos(2 pi i / 1024); entry 256 stays 0, the exact cosine of a quarter turn.
extern float CosinusTable[1024];

// The largest transform the table serves.
constexpr int fft_max_size = 1024;

void FFTInit();
// Raised-cosine window (1 - a) - a cos(2 pi k / n); n a multiple of 4 that divides 1024.
void FFTWindow(TComplexFloat* data, int n, float a);
// Unscaled transform X(k) = sum x(m) e^(+2 pi i m k / n), natural order; n a power of two up to 1024.
void FFTCalc(TComplexFloat* data, int n);
