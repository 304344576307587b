// Settings of the configuration file on a page: shown, taken from the form, written when changed,
// and with METHOD=HOT also written to the adapter's management variables at once.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

class vornValueUint : public vornValue {
 public:
  vornValueUint(const char* cfg, const char* name, unsigned int defaultValue, _vornValueMethod method,
                const char* path);
  void WriteValue(const vornNamespace& ns) override;
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;

  unsigned int GetValue() const { return value; }

 private:
  unsigned int value;
  std::string failure;  // why the last file write failed, or empty
};

class vornValueString : public vornValue {
 public:
  vornValueString(const char* cfg, const char* name, const char* defaultText, _vornValueMethod method,
                  const char* path);
  ~vornValueString() override;
  void WriteValue(const vornNamespace& ns) override;
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;

  const char* GetValue() const { return value; }

 private:
  char* value;
  std::string failure;  // why the last file write failed, or empty
};

// A decimal text as a signed 32-bit number: blanks and a sign accepted, clamped to the range, 0 without digits.
int vorn_cfg_number(const char* text);

vornValue* vorn_create_uint_value(const vornValueBlock& block);
vornValue* vorn_create_string_value(const vornValueBlock& block);
