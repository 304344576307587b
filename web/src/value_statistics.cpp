#include "call_log_values.h"
#include "call_statistics.h"
#include "statistics_page.h"
#include "text_copy.h"

vornValueStatistics::vornValueStatistics(const char* cfg, const char* name, const char* path, const char* defaultText)
    : vornValue(cfg, name, vornMethodHot, path) {
  this->defaultText = vorn_copy_text(defaultText, "src/value");
}

vornValueStatistics::~vornValueStatistics() { delete[] defaultText; }

void vornValueStatistics::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  // Over a megabyte: made for the page that draws it, all zero.
  statistics = std::make_unique<_vorn_log_statistics>();
  vorn_fill_call_history_statistics(name, path, cfg, statistics.get(), defaultText, page);
}
