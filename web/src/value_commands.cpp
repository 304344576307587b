// EXEC, WEBCOMMAND, ADAPTERRESTART and SYSTEMUPDATE values: commands run after a submit of their form.
#include <cstring>
#include <string>

#include "card_kinds.h"
#include "form_token.h"
#include "install_paths.h"
#include "value_scripts.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorns_control.h"

static const char* const unit = "src/value";

// The single ">" empties the file first, so the report holds the output of the latest command
// only. "2>&1" has to come after it for error messages to land there too.
static std::string intoStartupReport() { return " > " + vorn_install_file_word("startup.txt") + " 2>&1"; }

vornValueExec::vornValueExec(const char* cfg, const char* name, const char* path)
    : vornValue(cfg, name, vornMethodHot, path) {}

void vornValueExec::PathValue(const vornNamespace&, vornMemoryFile&, int mode) {
  // Merely viewing the page must not run the command. After a submit it runs, and neither its
  // result nor its failure changes the page.
  if (mode == vornModeView) return;
  try {
    ExecuteCommand(vorn_installed_path(path).c_str(), "", "");
  } catch (vornException&) {
  }
}

vornValueWebCommand::vornValueWebCommand(const char* cfg, const char* name)
    : vornValue(cfg, name, vornMethodHot, "") {}

// Runs only what the logged-in administrator sent with this server's form, whatever page holds the value.
int vornValueWebCommand::ParseValue(const vornNamespace&, const char* query) {
  // This has to stay the first step: its result is not used, so only an exception from it keeps
  // the command below from running.
  vorn_check_form_submit(query);
  // The command is the text of the form field that bears this value's name. Without that field
  // there is nothing to run.
  char* command = ::ParseString(query, name);
  if (command == nullptr) return 0;
  try {
    ExecuteCommand(command, "", " > /dev/null 2>&1");
  } catch (vornException&) {
  }
  // The command's exception is swallowed above so that this line is reached and the field is
  // freed.
  delete[] command;
  return 0;
}

vornValueAdapterRestart::vornValueAdapterRestart(const char* cfg, const char* name, const char* path)
    : vornValue(cfg, name, vornMethodHot, path) {}

// The port of a multi-port card that reports the card's state: the first one, found going down
// from n while the ports report "unknown" (adapter 1 is never read).
static int reportingPort(int n) {
  while (n > 1) {
    char state[64];
    // A port whose state cannot be read counts like one that says "unknown". Starting from 5, with
    // 5 and 4 unknown and 3 answering, the result is 3; if 2 is unknown as well as those above it,
    // the result is 1.
    if (vorns_get_card_properties(n, "card state", state, sizeof(state)) >= 1 && strcmp(state, "unknown") != 0)
      break;
    n--;
  }
  return n;
}

void vornValueAdapterRestart::PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) {
  if (mode == vornModeView) return;
  int n = AdapterNumber(ns);
  // Other numbers go to the command as they are, without a card lookup. Within the range a missing
  // card stops the restart before any command runs.
  if (n >= 2 && n <= 99) {
    int cardType = vorns_get_card(n);
    if (cardType < 0) VORN_THROW(unit, vornExcBadArguments, 0, ("no card at adapter " + std::to_string(n)).c_str());
    if (vorn_is_multiport_adapter(cardType)) n = reportingPort(n);
  }
  std::string report = intoStartupReport();
  // For a multi-port card, n is by now the reporting port, so the command and the error text may
  // name a lower number than the page's adapter.
  if (ExecuteCommand(vorn_installed_path(path).c_str(), std::to_string(n).c_str(), report.c_str()) != 0)
    VORN_THROW(unit, vornExcBadArguments, 0, ("the restart of adapter " + std::to_string(n) + " failed").c_str());
  // Reached only when the command returned 0, so the page's "0" stands for a successful restart.
  ReplacePlaceholder(page, "0");
}

vornValueSystemUpdate::vornValueSystemUpdate(const char* cfg, const char* name, const char* path)
    : vornValue(cfg, name, vornMethodHot, path) {}

int vornValueSystemUpdate::ParseValue(const vornNamespace&, const char*) {
  // The state goes from -1 over 0 (submitted) to 1 (started) and never back, so another submit to
  // the same object does not run the update again.
  if (state == -1) state = 0;
  return 0;
}

void vornValueSystemUpdate::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  if (state != 0) return;
  // Set before the command runs, so that a failed update is not repeated by a later call either.
  state = 1;
  int result;
  try {
    // The roles are swapped compared with the values above: here cfg names the program and path is
    // its argument.
    result = ExecuteCommand(vorn_installed_path(cfg).c_str(), path, intoStartupReport().c_str());
  } catch (vornException&) {
    result = 1;
  }
  if (result == 0) return;
  // The search text includes the quotes around the marker, so on failure a quoted string in the
  // page becomes the bare number 0. After a success the marker stays in the page as it is.
  std::string quoted = std::string("\"@") + name + "@\"";
  page.Replace(quoted.c_str(), "0");
}

vornValue* vorn_create_exec_value(const vornValueBlock& block) {
  return new vornValueExec(block.cfg, block.name, block.path);
}

vornValue* vorn_create_web_command_value(const vornValueBlock& block) {
  return new vornValueWebCommand(block.cfg, block.name);
}

vornValue* vorn_create_restart_value(const vornValueBlock& block) {
  return new vornValueAdapterRestart(block.cfg, block.name, block.path);
}

vornValue* vorn_create_system_update_value(const vornValueBlock& block) {
  return new vornValueSystemUpdate(block.cfg, block.name, block.path);
}
