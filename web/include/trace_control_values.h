// The card trace from the browser: started and stopped through the installation's trace control
// script, and the card trace tool run on the drivers the administrator chooses.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

// TRACE: CFG the trace control script, PATH the trace file, DEFAULT the options a start gives the
// script unless the form gives its own. A submit stops a running trace or starts a stopped one.
class vornValueTrace : public vornValue {
 public:
  vornValueTrace(const char* cfg, const char* name, const char* path, const char* defaultText);
  ~vornValueTrace() override;
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;
  // 1 when the script says a trace runs, 0 when it says none does; contradicting answers throw.
  int TraceProcessRunning();

  const char* Options() const { return options; }

 private:
  char* options;
};

// VORNTRACEDRIVERS: CFG the trace tool's command line (the chosen drivers go in front of a
// "-Silent" in it, else behind it), PATH its driver list "<name>.bin" beside its text output
// "<name>.txt" and its packed trace "<name>.tar.gz", DEFAULT the trace control script.
class vornValueVorntraceDrivers : public vornValue {
 public:
  vornValueVorntraceDrivers(const char* cfg, const char* name, const char* path, const char* defaultText);
  ~vornValueVorntraceDrivers() override;
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;

  // Where the id of the first driver entry of text starts, or null; text shorter than 10 characters throws.
  static const char* find_id_start(const char* text);
  // The script array "drivers" of the entries of text, ended by an entry with id 0.
  static void get_driver_id(std::string& script, const char* text);
  // The trace tool's command line with the chosen drivers.
  std::string ToolCommand() const;

 private:
  char* drivers;
  char* script;
};

vornValue* vorn_create_trace_value(const vornValueBlock& block);
vornValue* vorn_create_trace_drivers_value(const vornValueBlock& block);
