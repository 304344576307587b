/*
 * Turns the program's arguments into a command_line and a set of global settings.
 * parse_command_line sets the defaults, then takes the arguments from left to right: plain ones go
 * to plain_argument, command names are looked up in the table, and the rest goes to option. Later
 * options override earlier ones that set the same value, and some results depend on what came
 * before. Once all arguments are read, the command is checked against the files and address given.
 * Any usage error sets returncode to 1 and stops the parsing.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capi20.h"
#include "capi_params.h"
#include "command_line.h"
#include "dos.h"
#include "interpreters.h"
#include "transfer.h"

namespace {
int transmit_operation(const char* remote, const char* own) { return transmit(remote, own); }
// No command follows on this path, so receive may stop at the first write error instead of reading
// the file to its end.
int receive_operation(const char* remote, const char* own) { return receive(remote, own, false); }
}  // namespace

// The position of a row matters: the COMMAND_ constants name rows 1 to 3, and is_server_command
// takes row 10 and up as servers. A row inserted before those shifts the numbers.
const plimo2_command commands[] = {
    {"", 0, nullptr},
    {"send", 2, transmit_operation},
    {"rcv", 2, receive_operation},
    {"bat", 2, batch},
    {"dir", 1, nullptr},  // called with the heading text
    {"md", 1, md},
    {"rd", 1, rd},
    {"del", 1, del},
    {"num", 1, num},
    {"on", 1, online},
    {"server", 0, nullptr},
    {"serve", 0, nullptr},
    {"serv", 0, nullptr},
    {nullptr, 0, nullptr},
};

// The null name of the closing row keeps its index from counting as a server command.
bool is_server_command(int command) { return command >= 10 && commands[command].name; }

namespace {

constexpr int COMMAND_SEND = 1, COMMAND_RCV = 2, COMMAND_BAT = 3;

unsigned number_of(const char* text) { return unsigned(std::strtoul(text, nullptr, 10)); }

// Accepts a short form or the full rate: 96 and 9600 both give 9600. Anything else, such as 57600,
// gives 56000 and also changes CIP_Value, so a CIP option only prevails if it comes later.
uint16_t v110_rate(unsigned n) {
  static const struct { unsigned argument; uint16_t rate; } short_forms[] = {
      {2, 200}, {3, 300}, {6, 600}, {12, 1200}, {24, 2400}, {48, 4800}, {72, 7200}, {96, 9600},
      {120, 12000}, {144, 14400}, {192, 19200}, {240, 24000}, {288, 28800}, {384, 38400}, {480, 48000}};
  static const uint16_t rates[] = {50, 75, 76, 110, 150, 200, 300, 600, 1200, 1201, 2400, 4800, 7200, 9600, 12000,
                                   14400, 19200, 24000, 28800, 38400, 48000, 56001};
  for (auto& f : short_forms) {
    if (f.argument == n) return f.rate;
  }
  for (uint16_t r : rates) {
    if (r == n) return r;
  }
  CIP_Value = 8;
  return 56000;
}

// Gives false so that callers can return its result directly.
bool usage_error() {
  usage();
  returncode = 1;
  return false;
}

bool too_long(const char* what, int max) {
  std::printf("Maximum length of %s is %d characters!\n", what, max);
  return usage_error();
}

bool party_option(const char* text) {
  const char* star = std::strchr(text, '*');
  // The number ends at the star, not at a NUL, so its length is passed along: 123*45 gives a
  // number of 3 digits and the subaddress 45.
  int number_length = star ? int(star - text) : int(std::strlen(text));
  if (number_length > PARTY_DIGITS || (star && std::strlen(star + 1) > size_t(PARTY_DIGITS))) {
    return too_long("originating address and subaddress", PARTY_DIGITS);
  }
  set_party(oad, 0x00, 0x80, text, number_length);
  std::printf("OAD = %s", reinterpret_cast<char*>(oad + 3));
  if (star) {
    set_party(osa, 0x80, 0x50, star + 1, int(std::strlen(star + 1)));
    std::printf(", OSA = %s", reinterpret_cast<char*>(osa + 3));
  }
  std::printf("\n");
  return true;
}

void modem_option(command_line* cl, uint8_t* b_protocol, int selected, const char* speed, const char* name) {
  uint16_t modem_rate = uint16_t(number_of(speed));
  // The speed may be left out: -a8 leaves an empty text, which reads as 0 and becomes 1200, while
  // -a89600 selects 9600.
  if (modem_rate == 0) modem_rate = 1200;
  cl->server_b_protocol = b_protocol;
  vorn_copy_selected_protocol = selected;
  set_modem_rate(b_protocol, modem_rate);
  std::printf("Use '%d Bps Analog modem with HDLC framing/X.75/%s' Protocol\n", modem_rate, name);
}

void channels_option(command_line* cl, const char* bits) {
  uint32_t mask = 0;
  int count = 0;
  std::printf("Permanent Connection on Channels ");
  for (const char* p = bits; *p && count < 32; ++p) {
    // Other characters are skipped without using up a channel position, so they can serve as
    // separators.
    if (*p != '0' && *p != '1') continue;
    // The first digit is bit 0: 0110 gives mask 6 with a count of 4.
    if (*p == '1') mask |= 1u << count;
    std::printf("%c", *p);
    if (++count % 8 == 0) std::printf(" ");
  }
  std::printf("\n");
  ConfigChannel(mask, count, ai_perm_channel);
  Additional_Info = ai_perm_channel;
  cl->server_mode = 1;
}

bool address_option(command_line* cl, const char* arg) {
  const char* text = arg + 2;
  if (cl->isdn_number[0]) {
    std::printf("Only one ISDN address allowed\n");
    return usage_error();
  }
  // Only the first colon separates number and path, so 123:C:\X gives the number 123 and the path
  // C:\X.
  const char* colon = std::strchr(text, ':');
  size_t number_length = colon ? size_t(colon - text) : std::strlen(text);
  if (number_length > ISDN_NUMBER_MAX) return too_long("ISDN-No", ISDN_NUMBER_MAX);
  std::memcpy(cl->isdn_number, text, number_length);
  cl->isdn_number[number_length] = '\0';
  if (colon) {
    if (std::strlen(colon + 1) > REMOTE_PATH_MAX) return too_long("filenames", REMOTE_PATH_MAX + 1);
    std::strcpy(cl->remote_path, colon + 1);
    cl->remote_path_given = cl->remote_path[0] != '\0';
  }
  // The heading points into the argument itself, as own_file and config_file do, so argv must
  // outlive the command_line.
  cl->heading = arg + 1;
  return true;
}

// Handles one option letter whose value follows without a space, as in -c2. False means a usage
// error was reported; some values out of range are passed over and still give true.
bool option(command_line* cl, const char* arg) {
  const char* value = arg + 2;
  switch (arg[1]) {
    case 'p':
      packet_size = uint16_t(number_of(value));
      if (packet_size != 0) std::printf("packet size = %i\n", packet_size);
      return true;
    case 'c':
      Controller = uint8_t(number_of(value));
      std::printf("Controller changed to %d\r\n", Controller);
      return true;
    case 'd':
      cl->server_mode = 0xFF;
      cl->server_b_protocol = B_LAPD_X25;
      std::printf("Use D-Channel\n");
      return true;
    case 'x':
      cl->server_b_protocol = B_ISO8208;
      std::printf("Use X.25 Protocol\n");
      return true;
    case 'a':
      if (value[0] == '8') modem_option(cl, B_MDM_ISO8208, 1, value + 1, "ISO8208");
      else if (value[0] == '7') modem_option(cl, B_MDM_T90NL, 2, value + 1, "T90NL");
      return true;
    case 'o':
      return party_option(value);
    case 's':
      CIP_Value = uint8_t(number_of(value));
      std::printf("CIP changed to %d\r\n", CIP_Value);
      return true;
    case 'l':
    case 'L': {
      unsigned channel = number_of(value);
      Additional_Info = ai_bchannel_id;
      set_b_channel_id(channel);
      std::printf("B-channel/line number %d\r\n", int(channel));
      return true;
    }
    case 'r': {
      rate = 1;
      cl->server_b_protocol = V110sync_x75;
      uint16_t used = v110_rate(uint16_t(number_of(value)));
      set_v110_rate(used);
      std::printf("data rate changed to %u\n", unsigned(used));
      return true;
    }
    case 't': {
      unsigned tei = number_of(value);
      // Values above 63 leave the TEI unchanged and print nothing.
      if (tei <= 63) {
        set_lapd_tei(tei);
        std::printf("D-Channel X.25 TEI changed to %u\n", tei);
      }
      return true;
    }
    case 'i':
      std::printf("B2-Protocol changed to SDLC\n");
      return true;
    case 'b': {
      unsigned channel = number_of(value) & 0xFF;
      // Channel 5 gives mask 0x20 out of 31 channels. A number from 31 to 255 sets server_mode
      // back to 0 instead.
      if (channel <= 30) {
        ConfigChannel(1u << channel, 31, ai_perm_channel);
        Additional_Info = ai_perm_channel;
        cl->server_mode = 1;
        std::printf("Permanent Connection on Channel %i\n", int(channel));
      } else {
        cl->server_mode = 0;
      }
      return true;
    }
    case 'm':
      channels_option(cl, value);
      return true;
    case 'v':
      cl->pvc = uint16_t(number_of(value));
      std::printf("use X.25 PVC %i\n", cl->pvc);
      return true;
    case 'u':
      cl->protected_server = true;
      cl->config_file = value;
      return true;
    case 'n':
      return address_option(cl, arg);
    default:
      return usage_error();
  }
}

// The meaning of a plain argument depends on what precedes it. With no command yet, a file after
// an ISDN number is received and a file without one is sent, so swapping the two arguments changes
// the direction. Otherwise the first argument not needed as a file is the password, and further
// ones are ignored.
void plain_argument(command_line* cl, const char* arg) {
  if (cl->command == 0 && !cl->own_file) {
    cl->own_file = arg;
    cl->command = cl->isdn_number[0] ? COMMAND_RCV : COMMAND_SEND;
  } else if (cl->command == COMMAND_BAT && !cl->own_file) {
    cl->own_file = arg;
  } else if (!cl->password_given) {
    cl->password_given = true;
    // An 8-byte field, NUL-padded; a password of eight characters fills it without a NUL.
    std::memset(req + REQ_PASSWORD, 0, 8);
    // The password goes straight into the request block, so clearing that block after parsing
    // would lose it.
    std::memcpy(req + REQ_PASSWORD, arg, strnlen(arg, 8));
  }
}

}  // namespace

bool parse_command_line(int argc, char** argv, command_line* cl) {
  std::memset(cl, 0, sizeof *cl);
  // Defaults are set before the loop so that options can replace them.
  cl->server_b_protocol = B_T90NL;
  Additional_Info = ai_b_channel;
  packet_size = 128;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A slash starts an option just as a dash does, so a file argument cannot begin with either.
    if (arg[0] != '-' && arg[0] != '/') {
      plain_argument(cl, arg);
      continue;
    }
    if (arg[1] == 'V') {
      if (std::strcmp(arg + 1, "V0") == 0) disable_stdin = 1;
      else if (std::strcmp(arg + 1, "V2") == 0) Verbosity = 2;
      else Verbosity = 1;
      continue;
    }
    if (arg[1] == 'C') {
      writecapiinfo = 1;
      continue;
    }
    int command = 0;
    // The search starts at 1 because row 0 has an empty name, which a lone dash would match. It
    // runs before option, which would otherwise read -server as option s and -dir as option d.
    for (int c = 1; commands[c].name; ++c) {
      if (std::strcmp(arg + 1, commands[c].name) == 0) command = c;
    }
    if (command) {
      if (cl->command) {
        std::printf("Multiple commands not supported\n");
        return usage_error();
      }
      cl->command = command;
      continue;
    }
    if (!option(cl, arg)) return false;
  }
  if (cl->command == 0) return usage_error();
  int allowed = commands[cl->command].file_arguments;
  // The table's file_arguments is a level: a remote path needs at least 1, an own file needs 2.
  if ((cl->remote_path_given && allowed < 1) || (cl->own_file && allowed < 2)) return usage_error();
  // Commands that work on an own file need one; a server does not dial out.
  bool needs_file = cl->command == COMMAND_SEND || cl->command == COMMAND_RCV || cl->command == COMMAND_BAT;
  if ((needs_file && !cl->own_file) || (is_server_command(cl->command) && cl->isdn_number[0])) return usage_error();
  return true;
}
