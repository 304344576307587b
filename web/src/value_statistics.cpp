#include "call_log_values.h"
#include "call_statistics.h"
#include "statistic_pictures.h"
#include "statistics_page.h"
#include "text_copy.h"
#include "vorn_memory_file.h"

vornValueStatistics::vornValueStatistics(const char* cfg, const char* name, const char* path, const char* defaultText)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {
  this->defaultText = vorn_copy_text(defaultText, "src/value");
}

vornValueStatistics::~vornValueStatistics() { delete[] defaultText; }

void vornValueStatistics::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  // Over a megabyte: made for the page that draws it, all zero.
  statistics = std::make_unique<_vorn_log_statistics>();
  // This page's own pictures: a concurrent page never sees them half written.
  pictures = vorn_request_pictures(path, "statistics");
  page.Replace("@pictures@", pictures.c_str());
  vorn_fill_call_history_statistics(name, pictures.c_str(), cfg, statistics.get(), defaultText, page);
}
