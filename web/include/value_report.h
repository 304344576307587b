// The system report: every adapter with its number, model and serial, and the management
// directories a support request needs, as the page's script array "info".
#pragma once
#include <string>

#include "value_adapters.h"

class vornManagement;

class vornValueReport : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

// One "info" entry of kind 3 per variable of the channel's last read answer. Number and counter
// variables from the element zero_start + 1 on are left out when 0 (zero_start -1: none are);
// name_override, when not null, names every variable.
void ReadDir(vornManagement& channel, std::string& out, int zero_start, const char* name_override);

vornValue* vorn_create_report_value(const vornValueBlock& block);
