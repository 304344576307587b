// UINT and STRING values: settings of the configuration file, applied at once when METHOD=HOT.
#include "value_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfg_file.h"
#include "management.h"
#include "micro_httpd.h"
#include "namespace.h"
#include "text_copy.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const char* const unit = "src/value";

int vorn_cfg_number(const char* text) {
  long long number = strtoll(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

namespace {

// A failed write is remembered with its description, so that the page reports it.
std::string describe(vornException& failure) {
  char line[256];
  failure.Print(line, sizeof(line));
  std::string text = line;
  if (failure.GetInfo()[0] != 0) text += std::string(": ") + failure.GetInfo();
  return text;
}

// For an HTML attribute or text: the characters that could end it or start markup as references.
std::string htmlAttribute(const char* text) {
  std::string escaped;
  for (; *text != 0; text++) {
    switch (*text) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      case '@': escaped += "&#64;"; break;
      default: escaped.push_back(*text);
    }
  }
  return escaped;
}

bool isPlaceholderKey(const char* cfg) { return strcmp(cfg, "dummy") == 0 || strcmp(cfg, "none") == 0; }

// Writes path's management variables of the target adapter; the list form separates paths with ";".
void writeManagement(int target, const char* paths, const char* text, bool pathList) {
  std::string all = paths;
  size_t from = 0;
  for (;;) {
    size_t to = pathList ? all.find(';', from) : std::string::npos;
    std::string one = all.substr(from, to == std::string::npos ? std::string::npos : to - from);
    vornManagement management(target);
    management.Write(one.c_str(), text);
    if (to == std::string::npos) return;
    from = to + 1;
  }
}

// The apply of a changed setting: 0 applied or nothing to do, 1 takes effect after a restart, 2 failed.
int applySetting(_vornValueMethod method, int changed, const std::string& failure, const char* path, int adapter,
                 const char* text, bool pathList) {
  if (!failure.empty()) return 2;
  if (changed == 0 || cfg_lib_available == 1) return 0;
  if (method == vornMethodNone) return 0;
  if (method != vornMethodHot) return 1;
  try {
    int target = adapter;
    vornPtr copy(vorn_copy_text(path, unit));
    const char* paths = copy;
    if (paths[0] == ':') {
      CloneEntry(copy, "[N]", adapter);
      const char* spec = copy;
      const char* second = strchr(spec + 1, ':');
      if (second == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, spec);
      target = static_cast<int>(strtol(spec + 1, nullptr, 10));
      paths = second + 1;
    }
    writeManagement(target, paths, text, pathList);
  } catch (vornException&) {
    return 1;
  }
  return 0;
}

void showFailure(const std::string& failure, vornMemoryFile& page) {
  if (failure.empty()) return;
  page.Replace("@error_line0@", failure.c_str());
  page.Replace("@error_code0@", vorn_cfg_file_path().c_str());
}

}  // namespace

vornValueUint::vornValueUint(const char* cfg, const char* name, unsigned int defaultValue, _vornValueMethod method,
                             const char* path)
    : vornValue(cfg, name, method, path), value(defaultValue) {}

void vornValueUint::ReadValue(const vornNamespace& ns) {
  if (isPlaceholderKey(cfg)) return;
  int adapter = AdapterNumber(ns);
  vorn_report_log_string("READ: %s[%d]", cfg, adapter);
  try {
    vornPtr text(new char[1]{0});
    vornReadCfgString(cfg, adapter, text);
    value = static_cast<unsigned int>(vorn_cfg_number(text));
    vorn_report_log_string("READ: %s[%d]=%ld", cfg, adapter, static_cast<long>(value));
  } catch (vornException&) {
    changed = 1;  // the next submit writes the key, even unchanged
  }
}

int vornValueUint::ParseValue(const vornNamespace& ns, const char* query) {
  char* field = vornValue::ParseString(ns, query);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, name);
  unsigned int number = static_cast<unsigned int>(vorn_cfg_number(field));
  delete[] field;
  if (number != value) changed = 1;
  value = number;
  return changed;
}

void vornValueUint::WriteValue(const vornNamespace& ns) {
  if (changed != 1) return;
  try {
    vornWriteCfgUint(cfg, AdapterNumber(ns), value);
  } catch (vornException& failed) {
    failed.Print();
    failure = describe(failed);
  }
}

void vornValueUint::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  ReplacePlaceholder(page, std::to_string(static_cast<int>(value)).c_str());
  showFailure(failure, page);
}

int vornValueUint::ExecuteValue(const vornNamespace& ns, int) {
  return applySetting(method, changed, failure, path, AdapterNumber(ns), std::to_string(static_cast<int>(value)).c_str(),
                      true);
}

vornValueString::vornValueString(const char* cfg, const char* name, const char* defaultText, _vornValueMethod method,
                                 const char* path)
    : vornValue(cfg, name, method, path) {
  value = vorn_copy_text(defaultText != nullptr ? defaultText : "", unit);
}

vornValueString::~vornValueString() { delete[] value; }

void vornValueString::ReadValue(const vornNamespace& ns) {
  try {
    vornPtr text(new char[1]{0});
    vornReadCfgString(cfg, AdapterNumber(ns), text);
    delete[] value;
    value = reinterpret_cast<char*>(text.Release());
  } catch (vornException& failed) {
    failed.Print();
  }
}

// The form's text decoded: what the administrator typed, '/' or ':' included.
int vornValueString::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, name);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, "");
  if (strcmp(field, value) != 0) changed = 1;
  delete[] value;
  value = field;
  return changed;
}

void vornValueString::WriteValue(const vornNamespace& ns) {
  if (changed != 1) return;
  try {
    vornWriteCfgString(cfg, AdapterNumber(ns), value);
  } catch (vornException& failed) {
    failure = describe(failed);
  }
}

// The text came from a form or the file: shown as text, never as markup.
void vornValueString::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  ReplacePlaceholder(page, htmlAttribute(value).c_str());
  showFailure(failure, page);
}

int vornValueString::ExecuteValue(const vornNamespace& ns, int) {
  return applySetting(method, changed, failure, path, AdapterNumber(ns), value, false);
}

vornValue* vorn_create_uint_value(const vornValueBlock& block) {
  return new vornValueUint(block.cfg, block.name, static_cast<unsigned int>(strtol(block.defaultText, nullptr, 10)),
                           block.method, block.path);
}

vornValue* vorn_create_string_value(const vornValueBlock& block) {
  return new vornValueString(block.cfg, block.name, block.defaultText, block.method, block.path);
}
