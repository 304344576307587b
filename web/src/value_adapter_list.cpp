// The overview page's adapter list: every card number, driver management adapter and virtual
// adapter, written as a script program the page lays out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card_kinds.h"
#include "install_paths.h"
#include "management.h"
#include "page_text.h"
#include "value_adapters.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorns_control.h"

// Both ends of each range are included. vornPortsPerCard is the highest port number that cards()
// gives out before it starts again at 1.
enum : int {
  vornFirstCard = 1,
  vornLastCard = 100,  // 100: a card, or a management-only adapter
  vornFirstDriver = 1000,
  vornLastDriver = 1023,
  vornPortsPerCard = 4,
};

// An empty text, "none" and "dummy" all mean that no command is configured.
static bool commandNamed(const char* command) {
  return command[0] != 0 && strcmp(command, "none") != 0 && strcmp(command, "dummy") != 0;
}

// Runs an installation command whose failure the list ignores.
static void runIgnoringFailure(const char* command, const char* argument) {
  try {
    // The result is dropped as well as the exception, so neither a failing command nor one that
    // cannot start disturbs the page.
    vornValue::ExecuteCommand(command, argument, " > /dev/null 2>&1");
  } catch (vornException&) {
  }
}

void vornValueAdapterList::ReadValue(const vornNamespace&) {
  if (commandNamed(cfg)) runIgnoringFailure(cfg, "1");
}

// The management adapter's name cut to 255 characters, or "" when it cannot be reached.
static std::string managementName(int adapter) {
  try {
    vornManagement management(adapter);
    return std::string(management.GetName()).substr(0, 255);
  } catch (vornException&) {
    return "";
  }
}

// The format must hold one %d and end with the opening quote of a script string. The closing
// quote, the semicolon and the newline are added here, and the text goes through
// vorn_script_string so that it fits between the quotes.
static std::string line(const char* format, int number, const std::string& text) {
  char head[64];
  snprintf(head, sizeof(head), format, number);
  return head + vorn_script_string(text.c_str()) + "\";\n";
}

static std::string cards() {
  // Only adapter_frozen is declared by this program. adapter_name, adapter_sn and n_adapters are
  // assigned without a declaration, so the page has to provide the two arrays before this text
  // runs.
  std::string program = "var adapter_frozen = new Array();\n";
  bool any = false;
  int port = 0;
  for (int k = vornFirstCard; k <= vornLastCard; k++) {
    int cardType = vorns_get_card(k);
    std::string name = "none", serial = "none";
    int frozen = 0;
    if (cardType < 0) {
      // A gap ends a run of ports: the next multi-port card begins again at PORT 1.
      port = 0;
      unsigned int word = 0;
      if (k == vornLastCard) {
        try {
          vornManagement management(k);
          name = management.GetName()[0] != 0 ? std::string(management.GetName()).substr(0, 255) : "Vorn";
          word = management.GetSerial();
          // The serial number is written as a signed number and turned back to unsigned below,
          // which keeps all 32 bits: 4294967295 becomes "-1" and then 4294967295 again.
          serial = std::to_string(static_cast<int>(word));
          frozen = 1;
          any = true;
        } catch (vornException&) {
        }
      }
    } else {
      any = true;
      name = vorn_card_model_name(cardType);
      if (vorn_is_multiport_adapter(cardType)) {
        // The port is counted from the card's place in a run of neighbouring multi-port cards, not
        // read from its serial number. Six such cards in a row get PORT 1, 2, 3, 4, 1 and 2.
        if (port >= vornPortsPerCard) port = 0;
        name += " - PORT " + std::to_string(++port);
      } else {
        port = 0;
      }
      frozen = vorn_is_frozen_adapter(cardType);
      char text[256];
      // A serial number that cannot be read becomes "0", and the card stays in the list.
      serial = vorns_get_card_properties(k, "serial number", text, sizeof(text)) > 0 ? text : "0";
    }
    program += line("    adapter_name[%d]=\"", k, name);
    program += "    adapter_frozen[" + std::to_string(k) + "]=" + std::to_string(frozen) + ";\n";
    // The "none" of an empty slot has no digits, so strtol turns it into 0.
    program += line("    adapter_sn[%d]=\"", k,
                    vorn_serial_text(static_cast<unsigned int>(strtol(serial.c_str(), nullptr, 10))));
  }
  // This is the highest index and not the number of adapters found: empty slots are written too,
  // so that an array index is the adapter's number. It is 0 only when no slot is in use.
  program += "n_adapters=" + std::to_string(any ? vornLastCard : 0) + ";\n";
  return program;
}

// The adapters of a range that answer with a name, as script objects of the array `list`.
static std::string named(const char* list, const char* counter, int first, int last) {
  std::string array(list), at = array + "[" + counter + "]";
  std::string program = "var " + array + " = new Array();\nvar " + counter + " = 0;\n";
  int count = 0;
  for (int k = first; k <= last; k++) {
    std::string name = managementName(k);
    // An adapter that cannot be reached and one that has no name look the same here, and both are
    // left out.
    if (name.empty()) continue;
    program += at + " = Object();\n";
    program += at + ".name=\"" + vorn_script_string(name.c_str()) + "\";\n";
    program += at + ".type=" + std::to_string(k) + ";\n";
    program += std::string(counter) + " = " + counter + " + 1;\n";
    count++;
  }
  // One more object with type 0 closes the array and is not counted. With two adapters found,
  // "drivers" holds three objects and n_drivers is 2.
  program += at + " = Object();\n" + at + ".type = 0;\n";
  return program + "n_" + array + "=" + std::to_string(count) + ";\n";
}

// The order matters: Config.dlg runs before the adapters are read, so the list shows the state
// after it, and the value's own command runs last, when the page already has its text.
void vornValueAdapterList::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  runIgnoringFailure(vorn_install_file_word("Config.dlg").c_str(), "2");
  std::string program = cards();
  program += named("drivers", "cur_drv", vornFirstDriver, vornLastDriver);
  program += named("kova", "cur_kova", vornFirstVirtualAdapter, vornLastVirtualAdapter);
  ReplacePlaceholder(page, program.c_str());
  if (commandNamed(cfg)) runIgnoringFailure(cfg, "1");
}

vornValue* vorn_create_adapter_list_value(const vornValueBlock& block) {
  return new vornValueAdapterList(block.cfg, block.name);
}
