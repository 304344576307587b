/*
 * Supplies the value classes for page engine tests and the table that maps a type name to its
 * factory. The table's create functions build a value from a parsed block, and the engine then
 * drives it through the virtual operations. Except in FaultValue, these operations first add an
 * entry to one process-wide journal, so a test can check which ran and in what order; the journal
 * grows until a test clears it.
 */
#include "test_values.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "namespace.h"
#include "value.h"
#include "value_table.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

std::vector<std::string>& test_value_journal() {
  static std::vector<std::string> journal;
  return journal;
}

namespace {

class JournaledValue : public vornValue {
 public:
  // The method is fixed to vornMethodHot, whatever the block's METHOD line says.
  JournaledValue(const vornValueBlock& block)
      : vornValue(block.cfg, block.name, vornMethodHot, block.path), defaultText(block.defaultText) {}

 protected:
  void note(const char* operation) { test_value_journal().push_back(std::string(name) + ":" + operation); }
  std::string defaultText;
};

class NoteValue : public JournaledValue {
 public:
  using JournaledValue::JournaledValue;
  void ReadValue(const vornNamespace&) override {
    note("Read");
    std::ifstream in(path);
    // A file that cannot be opened means the default text; an existing empty file gives an empty
    // text instead.
    if (!in) {
      text = defaultText;
      return;
    }
    std::stringstream content;
    content << in.rdbuf();
    text = content.str();
  }
  int ParseValue(const vornNamespace& ns, const char* query) override {
    note("Parse");
    // ParseString hands over an array that is released below, after its text is copied; null means
    // that the query lacks the field.
    char* field = ParseString(ns, query);
    if (field == nullptr) VORN_THROW("src/value", vornExcHtmlKeyNotFound, 0, name);
    // Once set, the flag stays set: a later parse with equal text does not cancel a change still
    // to be written.
    changed = text != field ? 1 : changed;
    text = field;
    delete[] field;
    return changed;
  }
  void WriteValue(const vornNamespace&) override {
    note("Write");
    // Without a change the file is left untouched, so a default text alone never creates it.
    if (changed) std::ofstream(path, std::ios::trunc) << text;
  }
  void PathValue(const vornNamespace&, vornMemoryFile& page, int) override {
    note("Path");
    ReplacePlaceholder(page, text.c_str());
  }
  int ExecuteValue(const vornNamespace&, int) override {
    note("Execute");
    return 0;
  }

 private:
  std::string text;
};

class ResultValue : public JournaledValue {
 public:
  using JournaledValue::JournaledValue;
  void ReadValue(const vornNamespace&) override { note("Read"); }
  int ParseValue(const vornNamespace&, const char*) override {
    note("Parse");
    return 0;
  }
  void WriteValue(const vornNamespace&) override { note("Write"); }
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override {
    note("Path");
    // Mode 2 on adapter 1, for example, gives "2 adapter 1".
    std::string text = std::to_string(mode) + " adapter " + std::to_string(AdapterNumber(ns));
    ReplacePlaceholder(page, text.c_str());
  }
  int ExecuteValue(const vornNamespace&, int) override {
    note("Execute");
    // A DEFAULT without leading digits gives 0.
    return atoi(defaultText.c_str());
  }
};

class FaultValue : public JournaledValue {
 public:
  using JournaledValue::JournaledValue;
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  void WriteValue(const vornNamespace&) override {}
  void PathValue(const vornNamespace&, vornMemoryFile&, int) override {
    VORN_THROW("src/value", vornExcBadArguments, 0, defaultText.c_str());
  }
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
};

// A value whose submit only chooses what to show, as the trace pages' values do.
class ShowValue : public ResultValue {
 public:
  using ResultValue::ResultValue;
  bool ChangesOnSubmit(const char*) const override { return false; }
};

// Gives each class a plain function with one common signature, which the table can store as a
// pointer.
template <class T>
vornValue* create(const vornValueBlock& block) {
  return new T(block);
}

}  // namespace

// The null entry marks the end, as the array carries no count; new classes go before it.
const vornValueClass vornValueClasses[] = {
    {"NOTE", create<NoteValue>},
    {"RESULT", create<ResultValue>},
    {"FAULT", create<FaultValue>},
    {"SHOW", create<ShowValue>},
    {nullptr, nullptr},
};
