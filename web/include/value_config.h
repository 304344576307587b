// Settings of the configuration file on a page: shown, taken from the form, written when changed,
// and with METHOD=HOT also written to the adapter's management variables at once.
//
// On the result pages "@name_effect@" says what became of each setting: unchanged, refused and why,
// saved, in effect now, or waiting for a restart or for the configuration library.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

// What the two setting classes share: writing, applying and reporting.
class vornValueSetting : public vornValue {
 public:
  vornValueSetting(const char* cfg, const char* name, _vornValueMethod method, const char* path, bool pathList);
  void WriteValue(const vornNamespace& ns) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;
  bool Refused() const override { return refused; }

 protected:
  // The setting as the file and the adapter get it.
  virtual std::string Text() const = 0;
  // The page's placeholders: the value, "@error_line0@" and "@error_code0@" for a failure, the effect.
  void FillPage(vornMemoryFile& page, const std::string& shown, int mode) const;
  void Refuse(const std::string& why);

 private:
  std::string Effect(int mode) const;

  bool pathList;               // PATH holds several management paths, separated by ";"
  bool refused = false;        // the form's value cannot be kept (failure says why)
  bool written = false;        // the file holds the new value
  int applied = -1;            // ExecuteValue's result, -1 before it ran
  std::string failure;         // why the value was refused or not written, or empty
};

class vornValueUint : public vornValueSetting {
 public:
  vornValueUint(const char* cfg, const char* name, unsigned int defaultValue, _vornValueMethod method,
                const char* path);
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

  unsigned int GetValue() const { return value; }

 protected:
  std::string Text() const override;

 private:
  unsigned int value;
};

class vornValueString : public vornValueSetting {
 public:
  vornValueString(const char* cfg, const char* name, const char* defaultText, _vornValueMethod method,
                  const char* path);
  ~vornValueString() override;
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

  const char* GetValue() const { return value; }

 protected:
  std::string Text() const override { return value; }

 private:
  char* value;
};

// A decimal text as a signed 32-bit number: blanks and a sign accepted, clamped to the range, 0 without digits.
int vorn_cfg_number(const char* text);

vornValue* vorn_create_uint_value(const vornValueBlock& block);
vornValue* vorn_create_string_value(const vornValueBlock& block);
