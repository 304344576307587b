// STARTUP and GENERATECONFIG values: the card software started and stopped, the configurator run
// after a saved form, and the error page that names the failed script.
#include <cstring>
#include <string>

#include "cfg_file.h"
#include "install_paths.h"
#include "micro_httpd.h"
#include "namespace.h"
#include "page_text.h"
#include "value_scripts.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_settings.h"
#include "vorns_control.h"

// Runs the installation's programs through the shell and turns their outcome into page text. For
// STARTUP, ParseValue chooses the operation, ExecuteValue runs Start or Stop with its output sent
// to startup.txt, and PathValue shows the running state or the error page. The members operation
// and errorCode carry the outcome between these calls. GENERATECONFIG does all its work in
// PathValue, where the mode decides whether its command runs at all.
static const char* const quiet = " > /dev/null 2>&1";

// " > startup.txt 2>&1", or with ">>" to append.
static std::string intoStartupReport(const char* redirect) {
  return std::string(" ") + redirect + " " + vorn_install_file_word("startup.txt") + " 2>&1";
}

// The configurator's calls around a start and before the running state; their failures do not count.
static void runConfiguratorIgnoringFailure(const char* argument) {
  // A nonzero result is dropped along with the exception, so callers carry on in either case.
  try {
    vornValue::ExecuteCommand(vorn_install_file_word("Config.dlg").c_str(), argument, quiet);
  } catch (vornException&) {
  }
}

// The namespace's ONERROR page read anew in place of the page.
static void loadErrorPage(const vornNamespace& ns, vornMemoryFile& page) {
  // Must run before any error placeholder is filled, because the placeholders belong to the page
  // loaded here.
  vornFile file(ns.GetOnError());
  page.Set(file);
}

static void fillErrorLine(vornMemoryFile& page, const std::string& line) {
  page.Replace("@error_line0@", vorn_trace_html(line.c_str(), line.size()).c_str());
}

vornValueGenerateAdapterConfig::vornValueGenerateAdapterConfig(const char* cfg, const char* name)
    : vornValue(cfg, name, vornMethodHot, "") {}

void vornValueGenerateAdapterConfig::PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) {
  // The quotes are part of the text replaced, so the script receives the number 1 or 0 and not a
  // string. This is done in every mode, before the mode is tested.
  page.Replace("\"@cfg_lib_available@\"", cfg_lib_available == 1 ? "1" : "0");
  if (mode != vornModeApplied && mode != vornModeRestart) return;
  int result;
  try {
    result = ExecuteCommand(vorn_installed_path(cfg).c_str(), "1", quiet);
  } catch (vornException&) {
    // A command that cannot be run is treated like one that reports failure, and both lead to the
    // error page.
    result = 1;
  }
  if (result != 0) {
    SetConfiguratorError(ns, page);
    return;
  }
  std::string quoted = std::string("\"@") + name + "@\"";
  page.Replace(quoted.c_str(), mode == vornModeApplied ? "1" : "0");
}

void vornValueGenerateAdapterConfig::SetConfiguratorError(const vornNamespace& ns, vornMemoryFile& page) {
  loadErrorPage(ns, page);
  page.Replace("@error_code@", "4");
  std::string file = vorn_cfg_file_path();
  page.Replace("@error_code0@", vorn_trace_html(file.c_str(), file.size()).c_str());
  fillErrorLine(page, std::string("Command: '") + vorn_installed_path(cfg) + " 1'");
}

vornValueAdapterStartUp::vornValueAdapterStartUp(const char* cfg, const char* name)
    : vornValue(cfg, name, vornMethodHot, "") {}

// Text other than "Stop" or "Start" leaves operation unchanged; a missing field throws.
int vornValueAdapterStartUp::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, "operation");
  if (field == nullptr) VORN_THROW("src/value", vornExcHtmlKeyNotFound, 0, "operation");
  if (strcmp(field, "Stop") == 0) operation = stop;
  if (strcmp(field, "Start") == 0) operation = start;
  delete[] field;
  return 0;
}

// What the failed Stop left in startup.txt, followed by the kernel's module list; a failing step ends it.
static void appendStopDiagnostics() {
  std::string modules = "cat " + vorn_shell_word(vorn_proc_dir() + "/modules");
  // The last pointer refers to the text held by modules, which must therefore live as long as this
  // array is used.
  const char* const commands[] = {"echo \"\"", "echo \"LSMOD:\"", "echo \"--------------\"", modules.c_str()};
  // Appending matters here: Stop has just written its own output to the same file, and ">" would
  // wipe it.
  std::string append = intoStartupReport(">>");
  try {
    for (const char* command : commands)
      if (vornValue::ExecuteCommand(command, "", append.c_str()) != 0) return;
  } catch (vornException&) {
  }
}

// Returns 0 on success, or when neither operation was chosen, and -1 on failure, with errorCode
// set for PathValue.
int vornValueAdapterStartUp::ExecuteValue(const vornNamespace&, int) {
  std::string report = intoStartupReport(">");
  if (operation == stop) {
    try {
      if (ExecuteCommand(vorn_install_file_word("Stop").c_str(), "", report.c_str()) == 0) return 0;
    } catch (vornException&) {
    }
    // Reached by a nonzero result and by an exception alike, since success has already returned.
    errorCode = stopFailed;
    appendStopDiagnostics();
    return -1;
  }
  if (operation != start) return 0;
  runConfiguratorIgnoringFailure("3");
  int result = 0;
  try {
    if (ExecuteCommand(vorn_install_file_word("Start").c_str(), "", report.c_str()) != 0) result = -1;
  } catch (vornException&) {
    result = -1;
  }
  if (result != 0) errorCode = startFailed;
  // Runs after a failed Start as well; the result returned is still that of Start.
  runConfiguratorIgnoringFailure("4");
  return result;
}

void vornValueAdapterStartUp::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  if (errorCode != 0) {
    SetConfiguratorError(ns, page);
    return;
  }
  ReplacePlaceholder(page, std::to_string(isVornForLinuxRunning()).c_str());
}

void vornValueAdapterStartUp::SetConfiguratorError(const vornNamespace& ns, vornMemoryFile& page) {
  loadErrorPage(ns, page);
  page.Replace("@error_code@", std::to_string(errorCode).c_str());
  // errorCode is set only after a Start or Stop, so an operation other than start means Stop here.
  std::string script = vorn_install_dir() + (operation == start ? "/Start" : "/Stop");
  fillErrorLine(page, "Failed command: '" + script + "'");
}

// Gives -1 when no adapter from 1 to 100 has a card, 0 when there are cards but none is "active"
// or "trapped", and 1 as soon as one is. Cards 2 and 5 with only 5 "trapped" give 1.
int vornValueAdapterStartUp::isVornForLinuxRunning() {
  runConfiguratorIgnoringFailure("2");
  int result = -1;
  for (int adapter = 1; adapter <= 100; adapter++) {
    if (vorns_get_card(adapter) < 0) continue;
    // Set before the state is read, so a card whose state is not available still counts as
    // present.
    result = 0;
    char state[64];
    if (vorns_get_card_properties(adapter, "card state", state, sizeof(state)) < 1) continue;
    if (strcmp(state, "active") == 0 || strcmp(state, "trapped") == 0) return 1;
  }
  return result;
}

vornValue* vorn_create_generate_config_value(const vornValueBlock& block) {
  return new vornValueGenerateAdapterConfig(block.cfg, block.name);
}

vornValue* vorn_create_startup_value(const vornValueBlock& block) {
  return new vornValueAdapterStartUp(block.cfg, block.name);
}
