// The management browser: an adapter's tree listed as the page's script array "dir".
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

class vornValueAdapterManagement : public vornValue {
 public:
  // cfg names the adapter-number placeholder, path the title's, name the listing's.
  vornValueAdapterManagement(const char* cfg, const char* name, const char* path);
  ~vornValueAdapterManagement() override;

  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  // Runs the form's operation (Read, Exec or Write); never counts as changed.
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
  // Only the Read operation (opening a directory) may come from a link.
  bool ChangesOnSubmit(const char* query) const override;

  const char* GetDirectory() const { return directory; }

 private:
  void SetDirectory(char* newDirectory);
  char* directory;
  std::string done;  // what the submit wrote or ran, for "@name_done@"
};

// The adapter's title as the management browser shows it: model (or features) name, ", SN: " and the
// serial number; throws when the adapter cannot be reached.
std::string vorn_adapter_title(int adapter);

vornValue* vorn_create_management_value(const vornValueBlock& block);
