// Settings of the configuration file on a page: shown, taken from the form, written when changed,
// and with METHOD=HOT also written to the adapter's management variables at once.
//
// On the result pages "@name_effect@" says what became of each setting: unchanged, refused and why,
// saved, in effect now, or waiting for a restart or for the configuration library.
#pragma once
#include <cstddef>
#include <string>

#include "value.h"
#include "value_table.h"

// What the two setting classes share: writing, applying and reporting.
class vornValueSetting : public vornValue {
 public:
  // adapterKind: ADAPTER= of the block, "" (any adapter) or "VIRTUAL" (only a virtual adapter).
  vornValueSetting(const char* cfg, const char* name, _vornValueMethod method, const char* path, bool pathList,
                   const char* adapterKind);
  void WriteValue(const vornNamespace& ns) override;
  int ExecuteValue(const vornNamespace& ns, int argument) override;
  bool Refused() const override { return refused; }

 protected:
  // The setting as the file and the adapter get it.
  virtual std::string Text() const = 0;
  // The page's placeholders: the value, "@error_line0@" and "@error_code0@" for a failure, the effect.
  void FillPage(vornMemoryFile& page, const std::string& shown, int mode) const;
  void Refuse(const std::string& why);
  // "the value of KEY (name)", the key as the file holds it for this adapter.
  std::string Subject(const vornNamespace& ns) const;
  // A setting of an adapter (a namespace with clones) is kept only while that adapter answers, and
  // a virtual adapter's setting only for a virtual adapter: the form of a page for an adapter that
  // does not exist, or for a card, changes nothing.
  void RefuseUnlessAdapterFits(const vornNamespace& ns);

 private:
  std::string Effect(int mode) const;

  bool pathList;               // PATH holds several management paths, separated by ";"
  bool virtualAdapter;         // ADAPTER=VIRTUAL: kept only for a virtual adapter
  bool refused = false;        // the form's value cannot be kept (failure says why)
  bool written = false;        // the file holds the new value
  int applied = -1;            // ExecuteValue's result, -1 before it ran
  std::string failure;         // why the value was refused or not written, or empty
};

// A whole decimal number of a range: LIMIT=LOWEST-HIGHEST, else 0 to 2147483647 (what the file
// holds as written).
class vornValueUint : public vornValueSetting {
 public:
  vornValueUint(const char* cfg, const char* name, unsigned int defaultValue, _vornValueMethod method, const char* path,
                const char* limit = "", const char* adapterKind = "");
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

  unsigned int GetValue() const { return value; }

 protected:
  std::string Text() const override;

 private:
  unsigned int value;
  unsigned int lowest = 0;
  unsigned int highest;
};

// A text of at most LIMIT=N characters when the block gives one.
class vornValueString : public vornValueSetting {
 public:
  vornValueString(const char* cfg, const char* name, const char* defaultText, _vornValueMethod method, const char* path,
                  const char* limit = "", const char* adapterKind = "");
  ~vornValueString() override;
  void ReadValue(const vornNamespace& ns) override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

  const char* GetValue() const { return value; }

 protected:
  std::string Text() const override { return value; }

 private:
  char* value;
  size_t longest;
};

// A decimal text as a signed 32-bit number: blanks and a sign accepted, clamped to the range, 0 without digits.
int vorn_cfg_number(const char* text);
// A whole decimal number as a form gives it: digits only, blanks around them allowed; false for
// anything else (a sign, "0x10", "1e3", no digits) and for numbers beyond 2147483647.
bool vorn_cfg_whole_number(const char* text, unsigned int& number);

vornValue* vorn_create_uint_value(const vornValueBlock& block);
vornValue* vorn_create_string_value(const vornValueBlock& block);
