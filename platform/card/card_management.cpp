/*
 * Answers management requests from one flat list of variables, each found by its full path. The
 * constructor fills the list from the card's configuration, and set_text and set_number later
 * change entries in place or append new ones through add, which supplies missing parent
 * directories. read, write and execute first decode the element in the request and then look up
 * its path. Directories hold no list of children: read finds them by comparing each entry's parent
 * path.
 */
#include "card_management.h"

#include <algorithm>

#include "card.h"
#include "vorn_man.h"

namespace vsim {
namespace {

// The terminating zero belongs to the value, so an empty text is one 0 byte, not an empty value.
std::vector<vorn_u8> text_value(const std::string& text) {
  std::vector<vorn_u8> value(text.begin(), text.end());
  value.push_back(0);
  return value;
}

// Little-endian: 300 with width 2 becomes 0x2C, 0x01. The width must not exceed 4, because
// shifting a 32-bit number by 32 is undefined.
std::vector<vorn_u8> number_value(vorn_u32 number, vorn_u8 width) {
  std::vector<vorn_u8> value;
  for (int i = 0; i < width; i++)
    value.push_back(static_cast<vorn_u8>(number >> (8 * i)));
  return value;
}

// "State\B1\Line" gives "State\B1"; a path without a backslash, such as "Build", gives "", which
// stands for the root.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The path and value of the request's management element; false when there is none.
bool request_element(const std::vector<vorn_u8>& data, std::string* path, std::vector<vorn_u8>* value) {
  // The element need not start at byte 0: the scan takes the first 0x7F that has 0x80 two bytes
  // later. The bound i + 8 keeps the reads up to i + 7 inside the data.
  for (size_t i = 0; i + 8 <= data.size(); i++) {
    if (data[i] != 0x7F || data[i + 2] != 0x80)
      continue;
    size_t length = data[i + 1], path_length = data[i + 7];
    // The length byte counts from the 0x80 on: 6 fixed bytes, the path and the value. A path of 5
    // and a value of 2 bytes give 13, and the whole element takes 15. An inconsistent length ends
    // the search instead of moving on to a later match.
    if (length < 6 + path_length || i + 2 + length > data.size())
      return false;
    path->assign(data.begin() + i + 8, data.begin() + i + 8 + path_length);
    value->assign(data.begin() + i + 8 + path_length, data.begin() + i + 2 + length);
    return true;
  }
  return false;
}

void append_element(std::vector<vorn_u8>& out, const CardVariable& v) {
  const std::vector<vorn_u8> dir_value = {0};
  // A directory is stored with an empty value but is sent with a single 0 byte as its value.
  const std::vector<vorn_u8>& value = v.type == MIF_DIR ? dir_value : v.value;
  // The length must fit one byte, so path and value together have room for 249 bytes.
  out.insert(out.end(), {0x7F, static_cast<vorn_u8>(6 + v.path.size() + value.size()), 0x80, v.type, v.access, 0,
                         v.size, static_cast<vorn_u8>(v.path.size())});
  out.insert(out.end(), v.path.begin(), v.path.end());
  out.insert(out.end(), value.begin(), value.end());
}

}  // namespace

CardManagement::CardManagement(const CardConfig& config) {
  set_text("Build", "1.00-sim");
  set_text("Info\\Name", config.name);
  set_number("Info\\Serial", config.serial);
  set_number("Info\\Channels", config.channels, 1);
  set_number("Info\\Card Type", config.card_type);
  set_text("State\\Layer1", "Activated");
  set_text("State\\Layer2 No1", "Up");
  for (const char* alarm : {"Red Alarm", "Yellow Alarm", "Blue Alarm"})
    add({std::string("State\\") + alarm, MIF_BOOLEAN, 0, 1, {0}});
  // Channels are numbered from 1, so a card with 2 channels gets "State\B1" and "State\B2".
  for (int b = 1; b <= config.channels; b++) {
    std::string channel = "State\\B" + std::to_string(b);
    for (const char* name : {"Framing", "Line", "Layer2", "Layer3", "Remote Address", "Local Address"})
      set_text(channel + "\\" + name, std::string(name) == "Line" ? "Idle" : "");
    set_number(channel + "\\Modem\\TX Speed", 0);
    set_number(channel + "\\Modem\\RX Speed", 0);
    set_number(channel + "\\Modem\\Event", 0);
    set_number(channel + "\\FAX\\Speed", 0);
    set_text(channel + "\\FAX\\Station ID", "");
    set_number(channel + "\\FAX\\Features", 0);
    set_number(channel + "\\FAX\\Event", 0);
    add({channel + "\\Clear Call", MIF_EXECUTE, 0, 0, {}});
  }
  for (const char* dir : {"Outgoing Calls", "Incoming Calls"})
    for (const char* name : {"Calls", "Connected", "User Busy", "No Answer", "Wrong Number", "Call Rejected",
                             "Other Failures"})
      set_number(std::string("Statistics\\") + dir + "\\" + name, 0);
  for (const char* dir : {"D-Layer1", "B-Layer1", "D-Layer2", "B-Layer2"})
    for (const char* name : {"X-Frames", "X-Bytes", "R-Frames", "R-Bytes"})
      set_number(std::string("Statistics\\") + dir + "\\" + name, 0);
  for (const char* dir : {"Modem", "FAX"})
    for (const char* name : {"Calls", "Connected", "Disconnected"})
      set_number(std::string("Statistics\\") + dir + "\\" + name, 0);
  // The one variable created writable; its size of 32 is the limit that write checks a new value
  // against.
  add({"Config\\Line Name", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 32, text_value(config.name)});
}

void CardManagement::add(CardVariable variable) {
  // Every enclosing directory exists before its first variable.
  std::string parent = parent_of(variable.path);
  // The recursion adds the outermost directory first: "State\B1\Modem\TX Speed" brings in "State",
  // "State\B1" and "State\B1\Modem" as needed. The variable's own path is not checked for
  // duplicates here; set_text and set_number search before they call. Appending may move the list,
  // so a pointer from find must not be kept across an add.
  if (!parent.empty() && !find(parent))
    add({parent, MIF_DIR, 0, 0, {}});
  variables_.push_back(std::move(variable));
}

void CardManagement::set_text(const std::string& path, const std::string& text) {
  for (CardVariable& v : variables_)
    if (v.path == path) {
      v.value = text_value(text);
      return;
    }
  add({path, MIF_ASCIIZ, 0, 0, text_value(text)});
}

void CardManagement::set_number(const std::string& path, vorn_u32 value, vorn_u8 width) {
  for (CardVariable& v : variables_)
    if (v.path == path) {
      // An existing number keeps its declared size and the width argument is ignored, so
      // "Info\Channels" stays one byte even when set with the default width of 4.
      v.value = number_value(value, v.size);
      return;
    }
  add({path, MIF_UINT, 0, width, number_value(value, width)});
}

const CardVariable* CardManagement::find(const std::string& path) const {
  for (const CardVariable& v : variables_)
    if (v.path == path)
      return &v;
  return nullptr;
}

std::vector<vorn_u8> CardManagement::read(const std::vector<vorn_u8>& request) const {
  std::string path;
  std::vector<vorn_u8> unused;
  if (!request_element(request, &path, &unused))
    return {};
  std::vector<vorn_u8> out;
  const CardVariable* named = find(path);
  if (named && named->type != MIF_DIR) {
    // A plain variable answers with its own element alone.
    append_element(out, *named);
  } else if (named || path.empty()) {
    // Lists direct children only, subdirectories included as directory elements. The root has no
    // entry of its own, which is why the empty path is let in without a match.
    for (const CardVariable& v : variables_)
      if (parent_of(v.path) == path)
        append_element(out, v);
  }
  if (!out.empty())
    out.push_back(0);
  return out;
}

bool CardManagement::write(const std::vector<vorn_u8>& request) {
  std::string path;
  std::vector<vorn_u8> value;
  if (!request_element(request, &path, &value))
    return false;
  for (CardVariable& v : variables_) {
    // An entry that is read-only or too small for the value is passed over, and the search then
    // ends in false. A 33-byte "Config\Line Name" is refused this way and the old value stays.
    if (v.path != path || !(v.access & MAN_ACCESS_WRITABLE) || value.size() > v.size)
      continue;
    v.value = value;
    return true;
  }
  return false;
}

void CardManagement::execute(const std::vector<vorn_u8>& request) {
  std::string path;
  std::vector<vorn_u8> unused;
  if (request_element(request, &path, &unused)) {
    const CardVariable* v = find(path);
    if (v && v->type == MIF_EXECUTE) {
      // Dropping the oldest entry before the append keeps the list at 64 paths or fewer.
      if (executed_.size() == kExecutedKept)
        executed_.erase(executed_.begin());
      // Recorded before the action runs, so the action already finds its own run in executed().
      executed_.push_back(path);
      if (execute_action_)
        execute_action_(path);
    }
  }
}

void CardManagement::count(const std::string& path) {
  const CardVariable* v = find(path);
  vorn_u32 number = 0;
  // Rebuilds the little-endian number from its last byte down: 0x2C, 0x01 gives 300, and 301 is
  // stored. For an unknown path the loop does not run, and set_number adds the counter with the
  // value 1.
  for (size_t i = v ? v->value.size() : 0; i-- > 0;)
    number = number << 8 | v->value[i];
  set_number(path, number + 1);
}

}  // namespace vsim
