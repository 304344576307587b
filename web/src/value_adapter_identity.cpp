// One adapter's identity on its page: name with port and serial, number, interface, NT support.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "card_kinds.h"
#include "management.h"
#include "page_text.h"
#include "value_adapters.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorns_control.h"

static const char* const unit = "src/value";

enum : int { vornCardBri1 = 21 };

// The card type of the value's adapter, or -1 for a management-only adapter that answers;
// anything else ends the request with the error page.
static int checkedCardType(int adapter) {
  int cardType = vorns_get_card(adapter);
  if (cardType >= 0) return cardType;
  // Numbers up to 99 can only be cards, so a failed lookup there is final and errno tells its
  // cause. Only higher numbers get the second try as a management adapter.
  if (adapter <= 99) VORN_THROW(unit, vornExcBadArguments, errno, "");
  try {
    // Constructing the object is the whole test: an adapter that does not answer makes it throw,
    // and the probe is gone again at the end of the block.
    vornManagement probe(adapter);
  } catch (vornException& failure) {
    VORN_THROW(unit, vornExcBadArguments, failure.GetError(), "");
  }
  return -1;
}

static std::string cardName(int adapter, int cardType) {
  char serial[256];
  if (vorns_get_card_properties(adapter, "serial number", serial, sizeof(serial)) < 1)
    VORN_THROW(unit, vornExcBadArguments, errno, "");
  unsigned int word = static_cast<unsigned int>(strtol(serial, nullptr, 10));
  // The low 24 bits are the serial number shown, the top byte is the port's index counted from 0.
  // Serial 33554732 is 0x0200012C, so low is 300 and high is 2, and a multi-port card shows "PORT
  // 3, SN:0300-2".
  unsigned int low = word & 0xFFFFFF, high = word >> 24;
  std::string model = vorn_card_model_name(cardType);
  char text[512];
  // Index 0 of a multi-port card is its first port, whose serial number gets no suffix. A
  // single-port card shows neither port nor suffix, whatever its top byte holds.
  if (vorn_is_multiport_adapter(cardType) && high != 0)
    snprintf(text, sizeof(text), "%s - PORT %u, SN:%04u-%u", model.c_str(), high + 1, low, high);
  else if (vorn_is_multiport_adapter(cardType))
    snprintf(text, sizeof(text), "%s - PORT %d, SN:%04u", model.c_str(), 1, low);
  else
    snprintf(text, sizeof(text), "%s, SN:%04u", model.c_str(), low);
  return text;
}

static std::string managementName(int adapter) {
  vornManagement management(adapter);
  char text[512];
  // The name is cut to 255 characters so that the serial number after it still fits in the buffer.
  // An adapter with an empty name is shown as "Vorn".
  snprintf(text, sizeof(text), "%.255s, SN:%04u", management.GetName()[0] != 0 ? management.GetName() : "Vorn",
           management.GetSerial() & 0xFFFFFF);
  return text;
}

void vornValueAdapterName::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int adapter = AdapterNumber(ns);
  int cardType = checkedCardType(adapter);
  // -1 means a management-only adapter, which has no card properties to read, so its name and
  // serial number come from the management interface.
  std::string text = cardType >= 0 ? cardName(adapter, cardType) : managementName(adapter);
  ReplacePlaceholder(page, vorn_trace_html(text.c_str(), text.size()).c_str());
}

void vornValueAdapterNumber::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int adapter = AdapterNumber(ns);
  // Called only for its exception: a number without an adapter must end in the error page and not
  // be printed.
  checkedCardType(adapter);
  ReplacePlaceholder(page, std::to_string(adapter).c_str());
}

void vornValueAdapterInterfaceType::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int cardType = checkedCardType(AdapterNumber(ns));
  // 2 is an analog card, 1 a PRI card and 0 any other. The -1 of a management-only adapter is
  // sorted out first, so the card tests never get it, and analog is tested before PRI.
  int type = cardType < 0 ? 0 : vorn_is_analog_adapter(cardType) ? 2 : vorn_is_pri_adapter(cardType) ? 1 : 0;
  ReplacePlaceholder(page, std::to_string(type).c_str());
}

void vornValueAdapterInterfaceNtSupport::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int cardType = checkedCardType(AdapterNumber(ns));
  // The sign test comes first to keep -1 away from the NT mode lookup.
  ReplacePlaceholder(page, cardType >= 0 && vorn_is_nt_mode_supported(cardType) ? "1" : "0");
}

void vornValueAdapterBri1::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  // Unlike the values above, this one skips checkedCardType: an adapter without a card gives "0"
  // and not the error page.
  ReplacePlaceholder(page, vorns_get_card(AdapterNumber(ns)) == vornCardBri1 ? "1" : "0");
}

vornValue* vorn_create_adapter_name_value(const vornValueBlock& b) { return new vornValueAdapterName(b.cfg, b.name); }
vornValue* vorn_create_adapter_number_value(const vornValueBlock& b) {
  return new vornValueAdapterNumber(b.cfg, b.name);
}
vornValue* vorn_create_interface_type_value(const vornValueBlock& b) {
  return new vornValueAdapterInterfaceType(b.cfg, b.name);
}
vornValue* vorn_create_nt_support_value(const vornValueBlock& b) {
  return new vornValueAdapterInterfaceNtSupport(b.cfg, b.name);
}
vornValue* vorn_create_bri1_value(const vornValueBlock& b) { return new vornValueAdapterBri1(b.cfg, b.name); }
