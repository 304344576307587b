// The line monitor: one card's calls per B channel, its alarms and call counters, reloaded at an
// interval the user chooses; a channel's call can be cleared from the page.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

class vornValueLineMonitor : public vornValue {
 public:
  vornValueLineMonitor(const char* cfg, const char* name);

  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  // Takes the reload settings; "operation=clear" with a decimal "channel" clears that channel's call.
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
  // Only clearing a call changes anything; a reload comes as a link.
  bool ChangesOnSubmit(const char* query) const override;

  int AutoUpdateStarted() const { return autoUpdateStarted; }
  int AutoUpdateInterval() const { return autoUpdateInterval; }

 private:
  int autoUpdateStarted = 0;
  int autoUpdateInterval = 10;
};

// A connected modem call's speeds, appended to text: "<BR>[Connecting]" while none is known, else
// "<BR>TX:&nbsp;<tx>" and " RX:&nbsp;<rx>" for those above 0.
void GetModemSpeed(int adapter, int channel, std::string& text);
// A connected fax call's speed, station id and features ([Fine], [ECM], [T6], ...), appended to text.
void GetFaxFeatures(int adapter, int channel, std::string& text);

vornValue* vorn_create_line_monitor_value(const vornValueBlock& block);
