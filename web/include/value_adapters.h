// The adapter pages: the list of every adapter, one adapter's identity, and a card's internal log.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

// A value that only fills its placeholders: nothing to read, parse, write or apply.
class vornValueAdapterPage : public vornValueShowOnly {
 public:
  vornValueAdapterPage(const char* cfg, const char* name, const char* path = "")
      : vornValueShowOnly(cfg, name, vornMethodNone, path) {}
};

// Every card number 1-100, driver management adapter and virtual adapter as a script program.
class vornValueAdapterList : public vornValueAdapterPage {
 public:
  // cfg names a command run with "1" before and after the list is built ("", "none", "dummy": none).
  vornValueAdapterList(const char* cfg, const char* name) : vornValueAdapterPage(cfg, name) {}
  void ReadValue(const vornNamespace& ns) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

// A card's internal log, up to max lines entries a view; cfg names the adapter-number placeholder,
// path is the text shown when the card has no entries.
class vornValueAdapterXlog : public vornValueAdapterPage {
 public:
  vornValueAdapterXlog(const char* cfg, const char* name, int maxLines, const char* path);
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  int maxLines;
};

class vornValueAdapterName : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

class vornValueAdapterNumber : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

class vornValueAdapterInterfaceType : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

class vornValueAdapterInterfaceNtSupport : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

class vornValueAdapterBri1 : public vornValueAdapterPage {
 public:
  using vornValueAdapterPage::vornValueAdapterPage;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
};

// One 128-byte card log entry as the log page shows it: time stamp, then the entry's text; ends
// with "\n". Records (log code 2) go through the formatter, whose state follows the entries.
std::string vorn_xlog_entry_line(const unsigned char* entry);

vornValue* vorn_create_adapter_list_value(const vornValueBlock& block);
vornValue* vorn_create_xlog_value(const vornValueBlock& block);
vornValue* vorn_create_adapter_name_value(const vornValueBlock& block);
vornValue* vorn_create_adapter_number_value(const vornValueBlock& block);
vornValue* vorn_create_interface_type_value(const vornValueBlock& block);
vornValue* vorn_create_nt_support_value(const vornValueBlock& block);
vornValue* vorn_create_bri1_value(const vornValueBlock& block);
