// The system report page.
#include "value_report.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "card_kinds.h"
#include "management.h"
#include "management_value.h"
#include "page_text.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorns_control.h"

// Writes the system report as script statements that fill the array "info" for adapters 1 to 100.
// PathValue identifies each adapter and writes an entry of type 1; sections then adds a type 2
// heading for each table row and ReadDir a type 3 entry for each variable shown. The entries are
// numbered by the script's own counter i, set to 0 at the start, so the order of the text is the
// order of the report. An adapter that cannot be identified is skipped, and a failing directory
// affects only its own section.
static const char* const unit = "src/value";

namespace {

struct ReportRow {
  const char* title;
  const char* path;
  // The count of leading variables kept even when zero. With 2, a zero in the first or second
  // variable is listed and an integer zero from the third on is dropped.
  int zeroStart;  // -1: every variable is listed
  bool optional;  // a path the adapter lacks leaves the section out
  const char* nameOverride;
};

// Sections appear in this order. The loop in sections stops at the null title, so new rows belong
// above the last one.
const ReportRow reportTable[] = {
    {"Build", "Build", -1, false, "Version"},
    {"PORT 1", "State\\Line-1\\LineState", -1, true, "State"},
    {"PORT 2", "State\\Line-2\\LineState", -1, true, "State"},
    {"PORT 3", "State\\Line-3\\LineState", -1, true, "State"},
    {"PORT 4", "State\\Line-4\\LineState", -1, true, "State"},
    {"PORT 5", "State\\Line-5\\LineState", -1, true, "State"},
    {"PORT 6", "State\\Line-6\\LineState", -1, true, "State"},
    {"PORT 7", "State\\Line-7\\LineState", -1, true, "State"},
    {"PORT 8", "State\\Line-8\\LineState", -1, true, "State"},
    {"Layer 1", "State\\Layer1", -1, true, "State"},
    {"Red Alarm", "State\\Red Alarm", -1, true, "State"},
    {"Yellow Alarm", "State\\Yellow Alarm", -1, true, "State"},
    {"Blue Alarm", "State\\Blue Alarm", -1, true, "State"},
    {"Layer 2", "State\\Layer2 No1", -1, true, "State"},
    {"Layer 2 No 2", "State\\Layer2 No2", -1, true, "State"},
    {"Outgoing Calls", "Statistics\\Outgoing Calls", 2, false, nullptr},
    {"Incoming Calls", "Statistics\\Incoming Calls", 2, false, nullptr},
    {"D-Layer1", "Statistics\\D-Layer1", -1, true, nullptr},
    {"B-Layer1", "Statistics\\B-Layer1", -1, false, nullptr},
    {"D-Layer2", "Statistics\\D-Layer2", -1, true, nullptr},
    {"B-Layer2", "Statistics\\B-Layer2", -1, false, nullptr},
    {"Modem", "Statistics\\Modem", 1, false, nullptr},
    {"Fax", "Statistics\\FAX", 1, false, nullptr},
    {"Information", "Info", -1, true, nullptr},
    {"Dsp", "State\\B-Layer1", -1, true, nullptr},
    {nullptr, nullptr, 0, false, nullptr},
};

// The second constant is both the end of the report's loop and the one number reported without a
// card.
enum : int { vornPortsPerCard = 4, vornLastReportAdapter = 100 };

// The fields must be complete statements on info[i], since i moves on right after them.
void entry(std::string& out, int kind, const std::string& fields) {
  out += "info[i] = new Object();\ninfo[i].entry_type=" + std::to_string(kind) + ";\n" + fields + "i = i + 1;\n";
}

std::string field(const char* name, const std::string& text) {
  return std::string("info[i].") + name + "=\"" + vorn_script_string(text.c_str()) + "\";\n";
}

// Comparing end with text tells a real zero from text that is no number: "0" and "0.00" give true,
// "abc" and an empty text give false.
bool readsAsZero(const char* text) {
  char* end = nullptr;
  return strtod(text, &end) == 0 && end != text;
}

struct ReportAdapter {
  std::string name;
  unsigned int serial = 0;
  int port = 0;
};

// The adapter's name and serial, or false when it is left out of the report.
bool identify(int n, int& port, ReportAdapter& adapter) {
  // The port count is carried from call to call, so adapters must be visited in ascending order.
  // Four adapters of a multiport type in a row become PORT 1 to 4 and a fifth starts again at 1; a
  // missing card or another type resets the count.
  int cardType = vorns_get_card(n);
  try {
    if (cardType < 0) {
      port = 0;
      if (n != vornLastReportAdapter) return false;
      vornManagement management(n);
      adapter.name = management.GetName()[0] != 0 ? std::string(management.GetName()).substr(0, 255) : "Vorn";
      adapter.serial = management.GetSerial();
    } else {
      adapter.name = vorn_card_model_name(cardType);
      if (vorn_is_multiport_adapter(cardType)) {
        if (port >= vornPortsPerCard) port = 0;
        // Counted before the connection is opened, so a port that fails to open still uses up its
        // number and the next port keeps its own.
        adapter.name += " - PORT " + std::to_string(++port);
      } else {
        port = 0;
      }
      vornManagement management(n);
      adapter.serial = management.GetSerial();
    }
  } catch (vornException&) {
    return false;
  }
  adapter.port = port;
  return true;
}

// A section whose directory cannot be read or shown: its title and why, in place of its variables.
void unreadableSection(std::string& out, const char* title, const vornException& failure) {
  entry(out, 2, field("name", title));
  std::string why = vornException::ToName(failure.GetType());
  if (failure.GetInfo()[0] != 0) why += std::string(" (") + failure.GetInfo() + ")";
  entry(out, 3, field("name", "Error") + field("value", why));
}

// One connection serves all rows. If it cannot be opened, a single "Management" section with the
// reason stands in for them.
void sections(std::string& out, int n) {
  std::unique_ptr<vornManagement> management;
  try {
    management = std::make_unique<vornManagement>(n);
  } catch (vornException& failure) {
    unreadableSection(out, "Management", failure);
    return;
  }
  for (const ReportRow* row = reportTable; row->title != nullptr; row++) {
    // Collected apart from the report, so a directory that fails halfway leaves no partial section
    // behind.
    std::string section;
    try {
      management->Read(row->path);
      entry(section, 2, field("name", row->title));
      ReadDir(*management, section, row->zeroStart, row->nameOverride);
    } catch (vornException& failure) {
      // One adapter's missing or unreadable directory must not take the whole report with it.
      if (!row->optional) unreadableSection(out, row->title, failure);
      continue;
    }
    out += section;
  }
}

}  // namespace

// Walks what the channel last read, so the caller must call Read first. Skipped variables still
// count towards zero_start.
void ReadDir(vornManagement& channel, std::string& out, int zero_start, const char* name_override) {
  int count = 0;
  for (const _vorn_man_var_header* element = channel.GetFirstIE(); element != nullptr;
       element = channel.GetNextIE(element)) {
    count++;
    std::string path(reinterpret_cast<const char*>(vorn_man_path(element)), element->path_length);
    // Keeps the part after the last backslash. A path with no backslash, or with just a leading
    // one, is kept whole.
    size_t slash = path.rfind('\\');
    std::string name = slash != std::string::npos && slash != 0 ? path.substr(slash + 1) : path;
    char text[vornManValueTextSize];
    if (GetMIFVarValue(element, text) < 0) VORN_THROW(unit, vornExcBadArguments, 0, path.c_str());
    if (zero_start >= 0 && count > zero_start && (element->type == MIF_INT || element->type == MIF_UINT) &&
        readsAsZero(text))
      text[0] = 0;
    // Comes after the zero test, which looks at integers alone, so a false value shows as "NO" and
    // is not dropped.
    if (element->type == MIF_BOOLEAN) strcpy(text, strtol(text, nullptr, 0) != 0 ? "YES" : "NO");
    if (text[0] == 0) continue;
    entry(out, 3, field("name", name_override != nullptr ? name_override : name) + field("value", text));
  }
}

void vornValueReport::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  std::string report = "\ni = 0;\n";
  int port = 0;
  for (int n = 1; n <= vornLastReportAdapter; n++) {
    ReportAdapter adapter;
    if (!identify(n, port, adapter)) continue;
    // Only the low 24 bits are shown, in decimal. From the second port on, the port number less
    // one is appended: serial 1234 on port 3 reads "1234-2", on port 1 plain "1234".
    std::string sn = std::to_string(static_cast<int>(adapter.serial & 0xFFFFFF));
    if (adapter.port >= 2) sn += "-" + std::to_string(adapter.port - 1);
    entry(report, 1,
          "info[i].adapter_nr=\"" + std::to_string(n) + "\";\n" + field("name", adapter.name) + field("sn", sn));
    sections(report, n);
  }
  ReplacePlaceholder(page, report.c_str());
}

vornValue* vorn_create_report_value(const vornValueBlock& block) { return new vornValueReport(block.cfg, block.name); }
