// Page values of the trace pages: the trace viewer, the decoded D-channel line and the audio-tap analysis.
#pragma once
#include <string>

#include "value.h"

// VIEWTRACE: 200 lines of the trace file PATH from the query's "offset".
class vornValueViewTrace : public vornValueShowOnly {
 public:
  vornValueViewTrace(const char* cfg, const char* name, const char* path);
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  unsigned int offset = 0;
};

// DSS1: the trace line of the query field named like the value, decoded into script data; "offset"
// names the viewer page to go back to.
class vornValueDSS1 : public vornValueShowOnly {
 public:
  vornValueDSS1(const char* cfg, const char* name);
  ~vornValueDSS1() override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  char* line;
  char* offset;
};

// ANALYSIS: the audio-tap pictures of the trace file CFG, written under the prefix PATH; DEFAULT is
// the text of the placeholder pictures.
class vornValueAnalysis : public vornValueShowOnly {
 public:
  vornValueAnalysis(const char* cfg, const char* name, const char* path, const char* defaultText);
  ~vornValueAnalysis() override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

  long RangeX() const { return rangex; }
  long RangeY() const { return rangey; }
  long Offset() const { return offset; }
  long Spot() const { return spot; }
  int FftSize() const { return fftsize; }
  int UseUlaw() const { return use_ulaw; }
  long Step() const { return step; }
  // The name prefix of the pictures of the last PathValue.
  const std::string& Pictures() const { return pictures; }

 private:
  char* defaultText;
  std::string pictures;
  long rangex = 800000;
  long rangey = 10000;
  long offset = 0;
  long spot = 0;
  int fftsize = 64;
  int use_ulaw = 0;
  long step = 80000;
};
