// The line monitor page: the calls on a card's B channels as the page's script array "state", with
// the card's alarms, call counters and title.
#include "value_line_monitor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "management.h"
#include "management_value.h"
#include "namespace.h"
#include "page_text.h"
#include "value_management.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

static const char* const unit = "src/value";
// The page's timer takes at most 2^31 - 1 ms; a longer delay fires at once, so the page would reload
// in a loop.
static const long longestReload = 2147483;

vornValueLineMonitor::vornValueLineMonitor(const char* cfg, const char* name)
    : vornValue(cfg, name, vornMethodHot, "") {}

// Accepts digits only: an empty text, a sign or a blank is refused. ParseValue relies on this
// before it builds a management path from the channel.
static bool isDecimal(const char* text) {
  if (*text == 0) return false;
  for (; *text != 0; text++)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// Takes over the reload settings and carries out a "clear" request at once, while the query is
// parsed. Missing fields are no error: the settings keep their values and nothing is cleared.
int vornValueLineMonitor::ParseValue(const vornNamespace& ns, const char* query) {
  std::unique_ptr<char[]> started(::ParseString(query, "auto_update_started"));
  // The interval is looked at only when auto_update_started is there too; alone it changes
  // nothing.
  if (started != nullptr) {
    autoUpdateStarted = static_cast<int>(strtol(started.get(), nullptr, 10) != 0);
    std::unique_ptr<char[]> interval(::ParseString(query, "auto_update_to"));
    if (interval != nullptr) {
      long seconds = strtol(interval.get(), nullptr, 10);
      // Kept between 10 seconds and longestReload: 5 becomes 10, 60 stays, 3000000 becomes
      // 2147483. A text that is no number reads as 0 and so becomes 10.
      autoUpdateInterval = seconds <= 9 ? 10 : seconds > longestReload ? longestReload : static_cast<int>(seconds);
    }
  }
  std::unique_ptr<char[]> operation(::ParseString(query, "operation"));
  std::unique_ptr<char[]> channel(::ParseString(query, "channel"));
  if (operation != nullptr && channel != nullptr && strcmp(operation.get(), "clear") == 0 &&
      isDecimal(channel.get())) {
    // Channel "2" gives the path State\B2\Clear Call, which is executed on the adapter that the
    // namespace selects.
    std::string path = std::string("State\\B") + channel.get() + "\\Clear Call";
    vornManagement management(AdapterNumber(ns));
    management.Execute(path.c_str());
  }
  return 0;
}

// Tells from the query alone whether it asks for a clear, without doing it. The channel is not
// looked at, so the answer is true even where ParseValue finds no usable channel and executes
// nothing.
bool vornValueLineMonitor::ChangesOnSubmit(const char* query) const {
  std::unique_ptr<char[]> operation(::ParseString(query, "operation"));
  return operation != nullptr && strcmp(operation.get(), "clear") == 0;
}

// The value of an answer element as text; empty when it has none that can be shown.
static std::string valueText(const _vorn_man_var_header* element) {
  char text[vornManValueTextSize];
  if (GetMIFVarValue(element, text) < 0) return "";
  return text;
}

static bool startsWith(const std::string& text, const char* head) { return text.compare(0, strlen(head), head) == 0; }

// The elements of the last answer whose paths are directory + "\" + one of names, by the names' order;
// null for a name without one.
template <size_t N>
static void findVariables(const vornManagement& management, const std::string& directory,
                          const char* const (&names)[N], const _vorn_man_var_header* (&found)[N]) {
  // Cleared first, so callers can pass an array they have not initialised and test each slot for
  // null afterwards.
  for (auto& slot : found) slot = nullptr;
  for (const _vorn_man_var_header* element = management.GetFirstIE(); element != nullptr;
       element = management.GetNextIE(element)) {
    // The path is cut by its stored length, not by a terminating zero.
    std::string path(reinterpret_cast<const char*>(vorn_man_path(element)), element->path_length);
    for (size_t i = 0; i < N; i++) {
      // The first element with a wanted path is kept; a later one with the same path does not
      // replace it.
      if (found[i] == nullptr && path == directory + "\\" + names[i]) {
        found[i] = element;
        break;
      }
    }
  }
}

static std::string textOf(const _vorn_man_var_header* element) { return element == nullptr ? "" : valueText(element); }

// A speed or number text that is shown: not empty and reading as a number above 0.
static bool aboveZero(const std::string& text) { return !text.empty() && strtol(text.c_str(), nullptr, 10) > 0; }

// The "Event" of a modem or fax call reads 0 while the call is still connecting.
static bool connecting(const _vorn_man_var_header* event) {
  // A missing "Event" gives an empty text and does not count as connecting. A text that does not
  // start with a number reads as 0 and does count.
  std::string text = textOf(event);
  return !text.empty() && strtol(text.c_str(), nullptr, 10) == 0;
}

// Appends to text and keeps what the caller put there. It reads through a management object of its
// own, not the one listChannel is using.
void GetModemSpeed(int adapter, int channel, std::string& text) {
  static const char* const names[] = {"TX Speed", "RX Speed", "Event"};
  const _vorn_man_var_header* found[3];
  std::string directory = "State\\B" + std::to_string(channel) + "\\Modem";
  vornManagement management(adapter);
  management.Read(directory.c_str());
  findVariables(management, directory, names, found);
  if (connecting(found[2])) {
    text += "<BR>[Connecting]";
    return;
  }
  std::string tx = textOf(found[0]), rx = textOf(found[1]);
  bool txShown = aboveZero(tx);
  if (txShown) text += "<BR>TX:&nbsp;" + tx;
  // RX starts a new line only when TX is not shown; otherwise it follows on the same line after a
  // blank.
  if (aboveZero(rx)) text += std::string(txShown ? " " : "<BR>") + "RX:&nbsp;" + rx;
}

void GetFaxFeatures(int adapter, int channel, std::string& text) {
  static const char* const names[] = {"Speed", "Station ID", "Features", "Event"};
  // The slots follow the order of names, so found[3] is "Event"; a change to the list has to be
  // made in the indexes below as well.
  const _vorn_man_var_header* found[4];
  std::string directory = "State\\B" + std::to_string(channel) + "\\FAX";
  vornManagement management(adapter);
  management.Read(directory.c_str());
  findVariables(management, directory, names, found);
  if (connecting(found[3])) {
    text += "<BR>[Connecting]";
    return;
  }
  std::string speed = textOf(found[0]), station = textOf(found[1]), features = textOf(found[2]);
  if (aboveZero(speed)) text += "<BR>Speed:&nbsp;" + speed;
  // The station ID has to pass the same number test as the speed: "+49 30" is shown, while an ID
  // that starts with a letter or holds only zeros is left out.
  if (aboveZero(station)) text += "<BR>ID:&nbsp;'" + station + "'";
  if (features.empty()) return;
  unsigned int flags = 0;
  // The features are read as a hexadecimal number; a text that is none counts as no flags.
  if (sscanf(features.c_str(), "%x", &flags) != 1) flags = 0;
  // The first item starts a new line and the later ones follow after a blank: flags 0x0013 give
  // "<BR>[Fine] [ECM] [T6]".
  const char* separator = "<BR>";
  auto item = [&](const char* name) {
    text += std::string(separator) + name;
    separator = " ";
  };
  if (flags & 0x0001) item("[Fine]");
  if (flags & 0x0002)
    item("[ECM]");
  else if (flags & 0x0004)
    item("[ECM 64]");
  // Only one of the two is named: with both 0x0010 and 0x0008 set, [T6] is shown and [2D] is not.
  if (flags & 0x0010)
    item("[T6]");
  else if (flags & 0x0008)
    item("[2D]");
  if (flags & 0x1000) item("[V.34]");
  if (flags & 0x0040) item("[Polling]");
}

// The page's own channel; an adapter numbered 100 or above that cannot be reached is "Bad Arguments".
static std::unique_ptr<vornManagement> openAdapter(int adapter) {
  try {
    return std::make_unique<vornManagement>(adapter);
  } catch (vornException& failure) {
    // Below 100 the first exception goes on unchanged; from 100 on, its error code is carried in
    // the new one.
    if (adapter < 100) throw;
    VORN_THROW(unit, vornExcBadArguments, failure.GetError(), "");
  }
}

// The protocol of a connected channel: framing and the layers that are not transparent, and for a
// modem or fax call its details.
static std::string protocolText(int adapter, int channel, const std::string& framing, const std::string& layer2,
                                const std::string& layer3) {
  std::string text = framing;
  if (startsWith(framing, "PIAFS")) return text;
  if (startsWith(framing, "Fax")) {
    GetFaxFeatures(adapter, channel, text);
    return text;
  }
  // The layers are added before the modem details, as those begin with a line break: framing
  // "Modem" with layer 2 "V.42" and a transparent layer 3 gives "Modem/V.42" and then the speeds.
  if (!startsWith(layer2, "Transparent")) text += "/" + layer2;
  if (!startsWith(layer3, "Transparent")) text += "/" + layer3;
  if (startsWith(framing, "Modem")) GetModemSpeed(adapter, channel, text);
  return text;
}

namespace {
// Collects the result of the listChannel calls for one page. entries is the next free index of
// "state" and falls behind the channel number when a channel has no call; analog stays set once a
// channel has been read by its "Line-" path.
struct ChannelListing {
  std::string script = "\n";
  int entries = 0;
  bool analog = false;
};
}  // namespace

// Adds channel n's entry to the listing when it carries a call.
static void listChannel(vornManagement& management, int adapter, int n, ChannelListing& listing) {
  static const char* const names[] = {"Framing", "Line", "Layer2", "Layer3", "Remote Address", "Local Address"};
  // These values index both names and found, so the two lists must keep the same order.
  enum { framing, line, layer2, layer3, remote, local };
  std::string digital = "State\\B" + std::to_string(n);
  std::string analog = "State\\Line-" + std::to_string(n);
  try {
    // The digital path is tried first; only when that read fails is the channel looked up as an
    // analog line.
    management.Read(digital.c_str());
  } catch (vornException&) {
    try {
      management.Read(analog.c_str());
    } catch (vornException&) {
      // Both paths have failed. A virtual adapter gets the explaining message on channel 1, the
      // first one asked for; in other cases the exception of the analog read goes on.
      if (n == 1 && vorn_is_virtual_adapter(adapter)) {
        std::string why = "virtual adapter " + std::to_string(adapter) +
                          " has no line state of its own (its management tree holds no channel states, "
                          "State\\B<n>): its calls show on the line monitors of its member cards";
        VORN_THROW(unit, vornExcBadArguments, 0, why.c_str());
      }
      throw;
    }
    listing.analog = true;
  }
  const _vorn_man_var_header* found[6];
  findVariables(management, listing.analog ? analog : digital, names, found);
  for (int i = 0; i < 6; i++) {
    if (found[i] != nullptr) continue;
    // Only the local address may be missing. It is the last name, so the break skips no other
    // check.
    if (i != local) VORN_THROW(unit, vornExcBadArguments, 0, names[i]);
    break;
  }
  std::string state = textOf(found[line]);
  // A state with neither beginning gives 0, and the channel gets no entry.
  int direction = startsWith(state, "Connected-In") ? 1 : startsWith(state, "Connected-Out") ? 2 : 0;
  if (direction == 0) return;
  auto address = [&](int which) { return found[which] == nullptr ? std::string(" - ") : textOf(found[which]); };
  // On an incoming call the local address is the called number and the remote one the calling
  // number; on an outgoing call they change places.
  std::string called = direction == 1 ? address(local) : address(remote);
  std::string calling = direction == 1 ? address(remote) : address(local);
  std::string protocol =
      protocolText(adapter, n, textOf(found[framing]), textOf(found[layer2]), textOf(found[layer3]));
  std::string entry = "state[" + std::to_string(listing.entries) + "]";
  listing.script += entry + " = new Object();\n";
  listing.script += entry + ".line=" + std::to_string(n) + ";\n";
  listing.script += entry + ".dir=" + std::to_string(direction) + ";\n";
  listing.script += entry + ".cpn=\"" + vorn_script_string(called.c_str()) + "\";\n";
  listing.script += entry + ".cipn=\"" + vorn_script_string(calling.c_str()) + "\";\n";
  listing.script += entry + ".prot=\"" + vorn_script_string(protocol.c_str()) + "\";\n";
  listing.entries++;
}

// The value text of the first element of path, "0" when it cannot be read or shows nothing.
static std::string firstValue(vornManagement& management, const char* path) {
  try {
    management.Read(path);
  } catch (vornException&) {
    // A failed read ends here as "0", so a card without one of the alarms or counters still gets
    // its page, whereas a failed channel read stops it.
    return "0";
  }
  const _vorn_man_var_header* element = management.GetFirstIE();
  std::string text = element == nullptr ? "" : valueText(element);
  return text.empty() ? "0" : vorn_script_string(text.c_str());
}

void vornValueLineMonitor::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int adapter = AdapterNumber(ns);
  std::unique_ptr<vornManagement> management = openAdapter(adapter);
  ChannelListing listing;
  unsigned int channels = management->GetChannels();
  // The page is not touched until all channels have been read, so an exception from listChannel
  // leaves it without partial replacements.
  for (unsigned int n = 1; n <= channels; n++) listChannel(*management, adapter, static_cast<int>(n), listing);
  std::string closing = "state[" + std::to_string(listing.entries) + "]";
  listing.script += closing + " = new Object();\n" + closing + ".line=0;\n";

  page.Replace("@analog_adapter@", listing.analog ? "1" : "0");
  ReplacePlaceholder(page, listing.script.c_str());
  page.Replace("@adapter_nr@", std::to_string(adapter).c_str());
  static const char* const alarms[][2] = {
      {"@red_alarm@", "State\\Red Alarm"},
      {"@yellow_alarm@", "State\\Yellow Alarm"},
      {"@blue_alarm@", "State\\Blue Alarm"},
  };
  // The same management object can read on here, because the listing already holds its channel
  // data as text.
  for (const auto& alarm : alarms) page.Replace(alarm[0], firstValue(*management, alarm[1]).c_str());
  page.Replace("@adapter_name@", vorn_script_string(vorn_adapter_title(adapter).c_str()).c_str());
  page.Replace("@auto_update_to@", std::to_string(autoUpdateInterval).c_str());
  page.Replace("@auto_update_started@", autoUpdateStarted != 0 ? "1" : "0");
  static const char* const counters[][2] = {
      {"@outgoing_total@", "Statistics\\Outgoing Calls\\Calls"},
      {"@outgoing_connected@", "Statistics\\Outgoing Calls\\Connected"},
      {"@incoming_total@", "Statistics\\Incoming Calls\\Calls"},
      {"@incoming_connected@", "Statistics\\Incoming Calls\\Connected"},
  };
  for (const auto& counter : counters) page.Replace(counter[0], firstValue(*management, counter[1]).c_str());
}

vornValue* vorn_create_line_monitor_value(const vornValueBlock& block) {
  return new vornValueLineMonitor(block.cfg, block.name);
}
