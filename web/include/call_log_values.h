// Page values of the call log: the paged list of calls and the call statistics pictures.
#pragma once
#include <memory>
#include <string>

#include "value.h"

struct _vorn_log_statistics;

// CALLOG: 50 lines of the call log PATH a page from the query's "offset", as script data.
class vornValueCallLog : public vornValueShowOnly {
 public:
  vornValueCallLog(const char* cfg, const char* name, const char* path);
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  unsigned int offset = 0;
};

// STATISTICS: the call log CFG and its rotated copies counted and drawn as pictures under the
// prefix PATH, with a name prefix of their own for each showing ("@pictures@"); DEFAULT is the text
// of the placeholder pictures.
class vornValueStatistics : public vornValueShowOnly {
 public:
  vornValueStatistics(const char* cfg, const char* name, const char* path, const char* defaultText);
  ~vornValueStatistics() override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  // The name prefix of the pictures of the last PathValue.
  const std::string& Pictures() const { return pictures; }

 private:
  char* defaultText;
  std::unique_ptr<_vorn_log_statistics> statistics;
  std::string pictures;
};
