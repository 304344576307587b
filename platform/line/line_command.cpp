/*
 * Turns a text command into a call on the simulated line and the result into a text reply that
 * starts with "ok" or "error". The text is split into words, and the first word together with the
 * number and form of the others selects a branch. Small checkers turn words into numbers, dialled
 * digits or bytes before the line is touched, so a command with a bad argument changes nothing. No
 * state is kept between commands: calls are named by the id that "call" returns, or by card and
 * channel.
 */
#include "line_command.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vsim::line {

namespace {

constexpr size_t longest_command = 16384;

// Accepts plain decimal digits only, so signs and spaces fail. The value is written even when it
// is too large: "300" with a maximum of 255 stores 300 and returns false, so use it only on
// success.
bool number(const std::string& text, unsigned long max, unsigned long* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::strtoul(text.c_str(), nullptr, 10);
  return *value <= max;
}

// Dialled numbers stay text, which keeps leading zeros: 1 to 32 digits.
bool digits(const std::string& text) {
  return !text.empty() && text.size() <= 32 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Appends to out and may leave some bytes there when it fails on a later pair, so the result must
// be dropped on false. "0a1f" gives 0A 1F.
bool from_hex(const std::string& text, bytes* out) {
  if (text.size() % 2)
    return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    std::string pair = text.substr(i, 2);
    unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    // strtoul would take a sign or a space before the digit, as in "+5"; the test of the first
    // character rules that out, and *end catches a bad second one.
    if (*end || !isxdigit(static_cast<unsigned char>(pair[0])))
      return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string to_hex(const bytes& data) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : data) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

std::string line_command(isdn_line& line, const std::string& text, const silence_fn& silence) {
  if (text.size() > longest_command)
    return "error command too long";
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string word; in >> word;)
    w.push_back(word);
  if (w.empty())
    return "error empty command";
  unsigned long a = 0, b = 0, c = 0;
  const std::string& verb = w[0];
  if (verb == "call" && (w.size() == 3 || w.size() == 4) && (w[1] == "-" || digits(w[1])) && digits(w[2])) {
    // Any word but "speech" gives 7 here, and the next test then refuses what is neither speech
    // nor data.
    uint8_t service = w.size() == 4 && w[3] == "speech" ? 1 : 7;
    if (w.size() == 4 && w[3] != "speech" && w[3] != "data")
      return "error service is speech or data";
    std::string error;
    auto id = line.far_call(w[1] == "-" ? "" : w[1], w[2], service, &error);
    // The id in the reply is what send, receive and clear expect as their first argument.
    return id ? "ok " + std::to_string(*id) : "error " + error;
  }
  if (verb == "answer" && w.size() == 3 && digits(w[1]) && (w[2] == "on" || w[2] == "off")) {
    line.far_answer(w[1], w[2] == "on");
    return "ok";
  }
  if (verb == "early" && w.size() == 3 && digits(w[1]) && (w[2] == "on" || w[2] == "off")) {
    line.far_early(w[1], w[2] == "on");
    return "ok";
  }
  if (verb == "send" && w.size() == 3 && number(w[1], 0xFFFFFFFF, &a)) {
    bytes data;
    if (!from_hex(w[2], &data))
      return "error data is hex digits";
    return line.far_send(static_cast<uint32_t>(a), data) ? "ok " + std::to_string(data.size())
                                                         : "error no connected call " + w[1];
  }
  if (verb == "receive" && w.size() == 2 && number(w[1], 0xFFFFFFFF, &a)) {
    // A call with no data waiting still gives "ok " with nothing after it; only a missing result
    // is an error.
    auto data = line.far_take(static_cast<uint32_t>(a));
    return data ? "ok " + to_hex(*data) : "error no call " + w[1];
  }
  // The cause is optional and at most 127. Without it 0x10 is used, which is 16, normal call
  // clearing.
  if (verb == "clear" && (w.size() == 2 || w.size() == 3) && number(w[1], 0xFFFFFFFF, &a) &&
      (w.size() == 2 || number(w[2], 127, &b))) {
    return line.far_clear(static_cast<uint32_t>(a), static_cast<uint8_t>(w.size() == 3 ? b : 0x10))
               ? "ok"
               : "error no far-end call " + w[1];
  }
  if (verb == "clear-channel" && (w.size() == 3 || w.size() == 4) && number(w[1], 255, &a) && number(w[2], 30, &b) &&
      (w.size() == 3 || number(w[3], 127, &c))) {
    return line.clear_call(static_cast<int>(a), static_cast<int>(b), static_cast<uint8_t>(w.size() == 4 ? c : 0x10))
               ? "ok"
               : "error no call on that channel";
  }
  if (verb == "ssext" && w.size() == 4 && number(w[1], 255, &a) && number(w[2], 30, &b)) {
    bytes data;
    if (!from_hex(w[3], &data) || data.empty())
      return "error data is hex digits";
    return line.far_ssext(static_cast<int>(a), static_cast<int>(b), data) ? "ok" : "error no call on that channel";
  }
    // A cause of 0 passes number but is refused by the final test of a, so "fault 123 cause 0"
    // gets the usage error.
    if (verb == "fault" && w.size() >= 3 && digits(w[1])) {
    if (w.size() == 3 && w[2] == "busy")
      line.far_fault(w[1], fault::busy);
    else if (w.size() == 3 && w[2] == "no-answer")
      line.far_fault(w[1], fault::no_answer);
    else if (w.size() == 3 && w[2] == "none")
      line.far_fault(w[1], fault::none);
    else if (w.size() == 4 && w[2] == "cause" && number(w[3], 127, &a) && a)
      line.far_fault(w[1], fault::cause, static_cast<uint8_t>(a));
    else
      return "error fault is busy, no-answer, cause <1..127> or none";
    return "ok";
  }
  if (verb == "silent" && w.size() == 3 && number(w[1], 255, &a) && (w[2] == "on" || w[2] == "off")) {
    // The callback may be empty, so it is tested before it is called. A missing callback and a
    // refused card give the same reply.
    if (!silence || !silence(static_cast<int>(a), w[2] == "on"))
      return "error no card " + w[1];
    return "ok";
  }
  if (verb == "status" && w.size() == 1) {
    std::string calls = line.status();
    // Newlines become semicolons so that the list of calls fits into a reply of one line.
    for (char& ch : calls)
      if (ch == '\n')
        ch = ';';
    return "ok " + std::to_string(line.calls()) + " calls" + (calls.empty() ? "" : "; " + calls);
  }
  // A known verb with the wrong number or form of arguments matches no branch and ends here too.
  // At most 80 characters of the command are echoed.
  return "error unknown command: " + text.substr(0, 80);
}

}  // namespace vsim::line
