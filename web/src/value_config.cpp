// UINT and STRING values: settings of the configuration file, applied at once when METHOD=HOT.
#include "value_config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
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

bool vorn_cfg_whole_number(const char* text, unsigned int& number) {
  while (*text == ' ') text++;
  unsigned long long whole = 0;
  const char* digits = text;
  for (; *text >= '0' && *text <= '9'; text++) {
    whole = whole * 10 + static_cast<unsigned int>(*text - '0');
    if (whole > INT_MAX) return false;
  }
  if (text == digits) return false;
  while (*text == ' ') text++;
  if (*text != 0) return false;
  number = static_cast<unsigned int>(whole);
  return true;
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

// A LIMIT or ADAPTER text that storage.ini may not hold ends every page of the file with the error page.
[[noreturn]] void badKey(const char* key, const char* name, const char* text) {
  VORN_THROW(unit, vornExcBadArguments, 0, (std::string(key) + text + " of " + name).c_str());
}

[[noreturn]] void badLimit(const char* name, const char* limit) { badKey("LIMIT=", name, limit); }

// ADAPTER= of a setting: true for VIRTUAL, false for none.
bool virtualAdapterOnly(const char* name, const char* kind) {
  if (kind[0] == 0) return false;
  if (strcmp(kind, "VIRTUAL") != 0) badKey("ADAPTER=", name, kind);
  return true;
}

// A virtual adapter joins member adapters, and only its tree lists them; a card's tree, a driver's,
// has no such list. An answer that does not come in time is the adapter's failure to answer.
bool listsMemberAdapters(vornManagement& management) {
  try {
    management.Read("Cfg\\Adapters\\Count");
    return true;
  } catch (vornException& failure) {
    if (failure.GetError() != 0) throw;
    return false;
  }
}

// LIMIT=LOWEST-HIGHEST of a number setting.
void numberRange(const char* name, const char* limit, unsigned int& lowest, unsigned int& highest) {
  lowest = 0;
  highest = INT_MAX;
  if (limit[0] == 0) return;
  const char* dash = strchr(limit, '-');
  if (dash == nullptr) badLimit(name, limit);
  std::string first(limit, static_cast<size_t>(dash - limit));
  if (!vorn_cfg_whole_number(first.c_str(), lowest) || !vorn_cfg_whole_number(dash + 1, highest) || lowest > highest)
    badLimit(name, limit);
}

// LIMIT=N of a text setting: at most N characters.
size_t textLength(const char* name, const char* limit) {
  if (limit[0] == 0) return SIZE_MAX;
  unsigned int longest = 0;
  if (!vorn_cfg_whole_number(limit, longest)) badLimit(name, limit);
  return longest;
}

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

// Applies a changed setting to the adapter: 0 applied or nothing to do, 1 takes effect after a restart.
int applySetting(_vornValueMethod method, const char* path, int adapter, const char* text, bool pathList) {
  if (cfg_lib_available == 1 || method == vornMethodNone) return 0;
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

}  // namespace

vornValueSetting::vornValueSetting(const char* cfg, const char* name, _vornValueMethod method, const char* path,
                                   bool pathList, const char* adapterKind)
    : vornValue(cfg, name, method, path), pathList(pathList), virtualAdapter(virtualAdapterOnly(name, adapterKind)) {}

void vornValueSetting::Refuse(const std::string& why) {
  refused = true;
  failure = why;
}

std::string vornValueSetting::Subject(const vornNamespace& ns) const {
  vornPtr key(vorn_copy_text(cfg, unit));
  CloneEntry(key, "[N]", AdapterNumber(ns));
  return std::string("the value of ") + static_cast<char*>(key) + " (" + name + ")";
}

void vornValueSetting::RefuseUnlessAdapterFits(const vornNamespace& ns) {
  int adapter = AdapterNumber(ns);
  if (adapter < 0 || isPlaceholderKey(cfg)) return;
  try {
    vornManagement management(adapter);
    if (virtualAdapter && !listsMemberAdapters(management))
      Refuse("adapter " + std::to_string(adapter) +
             " is not a virtual adapter (its management tree lists no member adapters): settings of a virtual "
             "adapter are kept only for a virtual adapter");
  } catch (vornException& failure) {
    std::string why = failure.GetError() != 0 ? std::string(" (") + strerror(failure.GetError()) + ")" : "";
    Refuse("adapter " + std::to_string(adapter) + " does not answer" + why +
           ": settings are kept only for an adapter that is there");
  }
}

void vornValueSetting::WriteValue(const vornNamespace& ns) {
  if (changed != 1) return;
  try {
    vornWriteCfgString(cfg, AdapterNumber(ns), Text().c_str());
    written = true;
  } catch (vornException& failed) {
    failed.Print();
    failure = describe(failed);
  }
}

int vornValueSetting::ExecuteValue(const vornNamespace& ns, int) {
  if (!failure.empty()) applied = 2;
  else if (changed == 0) applied = 0;
  else applied = applySetting(method, path, AdapterNumber(ns), Text().c_str(), pathList);
  return applied;
}

std::string vornValueSetting::Effect(int mode) const {
  if (refused) return "refused: " + failure;
  if (!failure.empty()) return "not saved: " + failure;
  if (changed == 0) return "unchanged";
  if (!written) return mode == vornModeView ? "" : "not saved, as another setting was refused";
  if (applied < 0) return "saved, not applied, as an earlier setting failed";
  if (cfg_lib_available == 1) return "saved; the configuration library applies it";
  if (method == vornMethodNone) return "saved";
  if (method != vornMethodHot) return "saved; takes effect after a restart";
  if (applied == 0) return "saved and in effect now";
  return "saved; takes effect after a restart, as the adapter did not take it now";
}

void vornValueSetting::FillPage(vornMemoryFile& page, const std::string& shown, int mode) const {
  ReplacePlaceholder(page, shown.c_str());
  if (!failure.empty()) {
    page.Replace("@error_line0@", htmlAttribute(failure.c_str()).c_str());
    page.Replace("@error_code0@", vorn_cfg_file_path().c_str());
  }
  std::string effect = "@" + std::string(name) + "_effect@";
  page.Replace(effect.c_str(), htmlAttribute(Effect(mode).c_str()).c_str());
}

vornValueUint::vornValueUint(const char* cfg, const char* name, unsigned int defaultValue, _vornValueMethod method,
                             const char* path, const char* limit, const char* adapterKind)
    : vornValueSetting(cfg, name, method, path, true, adapterKind), value(defaultValue) {
  numberRange(name, limit, lowest, highest);
}

std::string vornValueUint::Text() const { return std::to_string(static_cast<int>(value)); }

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

// Anything but a whole number of the range is refused, so that the file and the adapter never get
// a number other than the one typed.
int vornValueUint::ParseValue(const vornNamespace& ns, const char* query) {
  char* field = vornValue::ParseString(ns, query);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, name);
  unsigned int number = 0;
  bool whole = vorn_cfg_whole_number(field, number);
  delete[] field;
  if (!whole || number < lowest || number > highest) {
    Refuse(Subject(ns) + " must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return changed;
  }
  if (number != value) changed = 1;
  value = number;
  RefuseUnlessAdapterFits(ns);
  return changed;
}

void vornValueUint::PathValue(const vornNamespace&, vornMemoryFile& page, int mode) { FillPage(page, Text(), mode); }

vornValueString::vornValueString(const char* cfg, const char* name, const char* defaultText, _vornValueMethod method,
                                 const char* path, const char* limit, const char* adapterKind)
    : vornValueSetting(cfg, name, method, path, false, adapterKind), longest(textLength(name, limit)) {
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

// The form's text decoded: what the administrator typed, '/' or ':' included. A text that the file
// cannot keep is refused here, before anything of the form is written or applied.
int vornValueString::ParseValue(const vornNamespace& ns, const char* query) {
  char* field = ::ParseString(query, name);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, "");
  if (strcmp(field, value) != 0) changed = 1;
  delete[] value;
  value = field;
  bool checked = changed == 1 && !isPlaceholderKey(cfg);
  if (checked && !vorn_cfg_value_allowed(value))
    Refuse(Subject(ns) + " may not hold " + vornCfgForbiddenWords);
  else if (checked && strlen(value) > longest)
    Refuse(Subject(ns) + " may hold at most " + std::to_string(longest) + " characters");
  else
    RefuseUnlessAdapterFits(ns);
  return changed;
}

// The text came from a form or the file: shown as text, never as markup.
void vornValueString::PathValue(const vornNamespace&, vornMemoryFile& page, int mode) {
  FillPage(page, htmlAttribute(value), mode);
}

vornValue* vorn_create_uint_value(const vornValueBlock& block) {
  return new vornValueUint(block.cfg, block.name, static_cast<unsigned int>(strtol(block.defaultText, nullptr, 10)),
                           block.method, block.path, block.limit, block.adapter);
}

vornValue* vorn_create_string_value(const vornValueBlock& block) {
  return new vornValueString(block.cfg, block.name, block.defaultText, block.method, block.path, block.limit,
                             block.adapter);
}
