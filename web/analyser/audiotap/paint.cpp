/*
 * Turns one trace into JPEG pictures: analyse builds an analyser, has it read the trace and calls
 * DoPaint, which computes the levels and writes each picture as soon as it is drawn. The Paint
 * methods start from NewPicture, so that the colour tables match the image being drawn. Failures
 * travel as exceptions up to analyse, which turns them into -1.
 */
#include <gdfonts.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "g711.h"
#include "tap_fault.h"
#include "tap_pictures.h"
#include "vorn_log.h"

std::string WaveformLabel(const char* direction, const unsigned char* samples, long count, long spot,
                          int use_ulaw) {
  unsigned char code = 0;
  // A spot outside the samples is clamped to the first or last one. With A-law, code 0x80 has bit
  // 7 set, so 0x80 ^ 0xD5 = 85 and the label reads +85/688.
  if (count > 0) code = samples[spot < 0 ? 0 : spot < count ? spot : count - 1];
  bool positive = code & 0x80;
  int magnitude;
  if (use_ulaw)
    magnitude = positive ? (~code & 0xFF) : code ^ 0x7F;
  else
    magnitude = code ^ (positive ? 0xD5 : 0x55);
  char text[48];
  snprintf(text, sizeof text, "%s: %c%d/%d", direction, positive ? '+' : '-', magnitude,
           g711_linear(code, use_ulaw));
  return text;
}

namespace {

std::string spectrum_label(const char* direction, long f1, long f2, double level) {
  char text[96];
  snprintf(text, sizeof text, "%s (f1:%ldHz, f2:%ldHz, Level:%5.1lfdBm)", direction, f1, f2, level);
  return text;
}

void write(vornImage image, const char* prefix, const char* name) {
  // The name is appended as it is, so a directory prefix needs its trailing slash.
  std::string file = std::string(prefix) + name;
  if (write_picture(std::move(image), file.c_str()) != 0) TAP_THROW(vornExcNoMemory, 0, "");
}

}  // namespace

vornImage vornAudioTapAnalyser::NewPicture(const char* title) {
  vornImage image = init_graph(title, 512, 480);
  if (!image) TAP_THROW(vornExcNoMemory, 0, "");
  FillColorTables();
  return image;
}

vornImage vornAudioTapAnalyser::PaintEye() {
  vornImage image = NewPicture("Eye patterns");
  DrawEYE(image.get(), 32, 32, 448, 416, spot, bookmarks.data(), BookmarkCount());
  return image;
}

vornImage vornAudioTapAnalyser::PaintSpectrum() {
  vornImage image = NewPicture("Spectrum");
  // Must run before the labels below are built; the levels in them come from CalculateLevels,
  // which DoPaint calls earlier.
  CalculateFFT(fftsize);
  const tagTapResults& r = results;
  DrawFFT(image.get(), 32, 32, 448, 204, receive_spectrum,
          spectrum_label("Rx", r.receive_f1, r.receive_f2, r.receive_level).c_str());
  DrawFFT(image.get(), 32, 244, 448, 208, transmit_spectrum,
          spectrum_label("Tx", r.transmit_f1, r.transmit_f2, r.transmit_level).c_str());
  return image;
}

vornImage vornAudioTapAnalyser::PaintSignal() {
  vornImage image = NewPicture("Signal");
  // Only this first call is given status_line, so it must come before the text in the margin is
  // taken from it.
  DrawSignal(image.get(), 32, 32, 448, 204, spot, rangex, rangey, fftsize, use_ulaw, sample_count, receive,
             bookmarks.data(), BookmarkCount(), WaveformLabel("Rx", receive, sample_count, spot, use_ulaw).c_str(),
             status_line, sizeof status_line);
  DrawSignal(image.get(), 32, 244, 448, 208, spot, rangex, rangey, fftsize, use_ulaw, sample_count, transmit,
             bookmarks.data(), BookmarkCount(), WaveformLabel("Tx", transmit, sample_count, spot, use_ulaw).c_str());
  // The events in force at the spot, in the margin under the frame, as far as the width allows.
  std::string shown(status_line, strnlen(status_line, 78));
  // 78 characters of 6 pixels from x = 20 end at 488, inside the width of 512. The string copy
  // supplies the mutable bytes gd asks for.
  gdImageString(image.get(), gdFontGetSmall(), 20, 461, reinterpret_cast<unsigned char*>(shown.data()),
                chart_colours.black);
  return image;
}

void vornAudioTapAnalyser::DoPaint(const char* prefix) {
  CalculateLevels(fftsize);
  if (eye_flag) write(PaintEye(), prefix, "eye.jpg");
  write(PaintSpectrum(), prefix, "fft.jpg");
  write(PaintSignal(), prefix, "signal.jpg");
}

int analyse(const char* log, const char* prefix, int use_ulaw, long rangex, long rangey, long spot, long offset,
            int fftsize) {
  try {
    // The constructor takes offset before spot, the reverse of the order in analyse.
    vornAudioTapAnalyser analyser(log, use_ulaw, rangex, rangey, offset, spot, fftsize);
    analyser.ReadLogFile();
    analyser.DoPaint(prefix);
    return 0;
  } catch (const vornException&) {
    // Logged when it was raised.
  } catch (const std::exception& failure) {
    vorn_report_log_string("E: audio tap analysis: %s", failure.what());
  }
  return -1;
}
