// The class table of the management tests: vorn_httpd's setting and management values, and RESULT,
// whose ExecuteValue gives the DEFAULT number and whose PathValue writes the page mode into "@name@".
#include <cstdlib>
#include <string>

#include "value_config.h"
#include "value_line_monitor.h"
#include "value_management.h"
#include "value_table.h"

namespace {

class ResultValue : public vornValue {
 public:
  ResultValue(const vornValueBlock& b) : vornValue(b.cfg, b.name, vornMethodHot, b.path), result(atoi(b.defaultText)) {}
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  void PathValue(const vornNamespace&, vornMemoryFile& page, int mode) override {
    ReplacePlaceholder(page, std::to_string(mode).c_str());
  }
  int ExecuteValue(const vornNamespace&, int) override { return result; }

 private:
  int result;
};

}  // namespace

const vornValueClass vornValueClasses[] = {
    {"LINEMONITOR", vorn_create_line_monitor_value},
    {"UINT", vorn_create_uint_value},
    {"STRING", vorn_create_string_value},
    {"MANAGEMENT", vorn_create_management_value},
    {"RESULT", [](const vornValueBlock& b) -> vornValue* { return new ResultValue(b); }},
    {nullptr, nullptr},
};
