// VORNTRACEDRIVERS values: the card trace tool's drivers listed for choosing, the tool run with the
// choice, and its text output shown a page at a time.
#include <cstring>
#include <memory>
#include <string>

#include "install_paths.h"
#include "page_text.h"
#include "text_copy.h"
#include "trace_control_values.h"
#include "trace_viewer.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"

// Lists the trace tool's drivers, runs the tool with the chosen ones and shows its output. On a
// first visit ReadValue tests whether the list file can be opened, and PathValue turns that file
// into the script array "drivers". After a submitted form, ParseValue stores the choice,
// ExecuteValue runs the tool, and PathValue shows the text file beside the list instead. The flag
// parsed separates the two paths, and errorCode carries the missing list from ReadValue to
// PathValue.
static const char* const unit = "src/value";
static const char* const quiet = " > /dev/null 2>&1";
// What of the driver list file is read, and where its entries begin.
static const int listLimit = 4096;
static const int listHead = 8;
static const int maxDrivers = 100;
static const int outputLines = 200;

vornValueVorntraceDrivers::vornValueVorntraceDrivers(const char* cfg, const char* name, const char* path,
                                                     const char* defaultText)
    : vornValue(cfg, name, vornMethodHot, path) {
  drivers = vorn_copy_text("", unit);
  try {
    script = vorn_copy_text(defaultText, unit);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the first copy is
    // released here.
    delete[] drivers;
    throw;
  }
}

vornValueVorntraceDrivers::~vornValueVorntraceDrivers() {
  delete[] drivers;
  delete[] script;
}

// Opening the file is the whole test; its content is read later by PathValue.
void vornValueVorntraceDrivers::ReadValue(const vornNamespace&) {
  try {
    vornFile list(path);
  } catch (vornException&) {
    errorCode = -1;
  }
}

int vornValueVorntraceDrivers::ParseValue(const vornNamespace&, const char* query) {
  parsed = 1;
  char* chosen = ::ParseString(query, "drivers");
  if (chosen == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, "drivers");
  delete[] drivers;
  drivers = chosen;
  // This choice is stored as an empty text, so no driver is named to the tool.
  if (strcmp(drivers, "-d 0") == 0) drivers[0] = 0;
  return 0;
}

// The chosen words go in front of "-Silent" when the command has it, and at the end otherwise:
// "tool -Silent" runs as the tool's name, the words, then "-Silent".
std::string vornValueVorntraceDrivers::ToolCommand() const {
  std::string command = vorn_installed_path(cfg);
  std::string words = vorn_shell_words(drivers);
  size_t silent = command.find("-Silent");
  if (silent == std::string::npos) return command + words;
  return command.substr(0, silent) + words + " " + command.substr(silent);
}

int vornValueVorntraceDrivers::ExecuteValue(const vornNamespace&, int) {
  if (!parsed) return 0;
  std::string command = ToolCommand();
  // The tool's failure sets no system error number.
  if (ExecuteCommand(command.c_str(), "", "") == 1) VORN_THROW(unit, vornExcFileNotFound, 0, command.c_str());
  return 0;
}

// PATH with replacement in place of its first ".bin", cut there; empty when it has none.
static std::string sibling(const char* path, const char* replacement) {
  const char* bin = strstr(path, ".bin");
  if (bin == nullptr) return "";
  return std::string(path, static_cast<size_t>(bin - path)) + replacement;
}

// Looks for a dot, three characters, a blank, a two-character number and " - ", and returns the
// number's position. In ".bin 07 - Name" that is the "0" of "07". Text under ten characters
// throws, while longer text without a match gives null.
const char* vornValueVorntraceDrivers::find_id_start(const char* text) {
  size_t length = strlen(text);
  if (length < 10) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, text);
  for (size_t at = 0; length - at >= 10; at++) {
    const char* p = text + at;
    if (p[0] == '.' && p[4] == ' ' && p[7] == ' ' && p[8] == '-' && p[9] == ' ') return p + 5;
  }
  return nullptr;
}

void vornValueVorntraceDrivers::get_driver_id(std::string& block, const char* text) {
  int written = 0;
  const char* id = find_id_start(text);
  while (id != nullptr && written < maxDrivers) {
    // A leading zero is dropped, so "07" is written as 7 and "12" stays 12; a script could read a
    // leading zero as octal.
    std::string number = id[0] == '0' ? std::string(id + 1, 1) : std::string(id, 2);
    // The number takes two characters and " - " three, so the name starts five further on. It ends
    // before "(" or the line's end.
    const char* name = id + 5;
    size_t length = strcspn(name, "(\n");
    // An entry without a name is skipped and uses up no index, so the array has no gaps.
    if (length > 0) {
      std::string entry = "drivers[" + std::to_string(written) + "]";
      block += entry + " = new Object();\n";
      block += entry + ".name = \"" + vorn_script_string(std::string(name, length).c_str()) + "\";\n";
      block += entry + ".id = " + number + ";\n";
      written++;
    }
    const char* next = strchr(id, '\n');
    if (next == nullptr) break;
    while (*next == '\n') next++;
    // A line that begins with "-" ends the list; blank lines before it have already been passed
    // over.
    if (*next == '-') break;
    id = find_id_start(next);
  }
  // The closing entry has id 0 and no name. With two drivers listed it is drivers[2].
  std::string closing = "drivers[" + std::to_string(written) + "]";
  block += closing + " = new Object();\n" + closing + ".id = 0;\n";
}

// Whether the packed trace is there and no card trace runs (then it can be fetched).
static bool binaryFound(const char* path, const char* script) {
  try {
    std::string packed = sibling(path, ".tar.gz");
    if (packed.empty()) return false;
    // Opening the packed file is the test for it. It comes before the script is asked, so a
    // missing file costs no command.
    vornFile file(packed.c_str());
    std::string command = vorn_installed_path(script);
    return vornValue::ExecuteCommand(command.c_str(), "running", quiet) == 1 &&
           vornValue::ExecuteCommand(command.c_str(), "notrunning", quiet) == 0;
  } catch (vornException&) {
    return false;
  }
}

void vornValueVorntraceDrivers::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  // A run shows its output even when the list was missing before it: the tool writes the list.
  if (parsed) {
    show_file_lines(sibling(path, ".txt").c_str(), page, "data", outputLines, 0);
    return;
  }
  if (errorCode == -1) {
    ReplacePlaceholder(page, "\ndrivers_found=0;\n");
    return;
  }
  std::string block = "\ndrivers_found=1;\n";
  if (binaryFound(path, script)) block += "binary_found=1;\n";
  // One byte more than the read limit leaves room for the terminator even when the file fills the
  // buffer.
  std::unique_ptr<char[]> text(new char[listLimit + 1]);
  int length;
  {
    vornFile list(path);
    length = list.Read(reinterpret_cast<unsigned char*>(text.get()), listLimit);
  }
  // A negative length from a failed read must become 0 before it is used as an index.
  if (length < 0) length = 0;
  text[length] = 0;
  to_printable(text.get(), static_cast<unsigned int>(length));
  get_driver_id(block, length > listHead ? text.get() + listHead : "");
  ReplacePlaceholder(page, block.c_str());
}

vornValue* vorn_create_trace_drivers_value(const vornValueBlock& block) {
  return new vornValueVorntraceDrivers(block.cfg, block.name, block.path, block.defaultText);
}
