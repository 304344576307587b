/*
 * Checks by the CAPI profile that the chosen controller can do what the program needs, and prints
 * the profile on request. The query for controller 0 gives the number of controllers; the second
 * query fills the same array with the chosen controller's profile, which stays there for later
 * use. Every failure prints a message, sets returncode to 2 and gives false.
 */
#include <cstdio>
#include <cstring>

#include "capi20.h"
#include "command_line.h"

namespace {

// In these four tables the position of a text is its bit number and a null ends the list, so
// entries cannot be reordered or left out.
const char* const global_options[] = {"Internal controller", "External equipment", "Handset", "DTMF",
                                      "Supplementary Services", "Channel allocation", "Parameter B channel operation",
                                      "Line interconnect", "Echo canceller", nullptr};
// Entry 9 is also printed by check_controller as the name of the missing modem protocol.
const char* const b1_support[] = {"64 kbit/s with HDLC framing, always set.",
                                  "64 kbit/s bit-transparent operation with byte framing from the network",
                                  "V.110 asynchronous operation with start/stop byte framing",
                                  "V.110 synchronous operation with HDLC framing",
                                  "T.30 modem for Group 3 fax",
                                  "64 kbit/s inverted with HDLC framing",
                                  "56 kbit/s bit-transparent operation with byte framing from the network",
                                  "Modem with all negotiations",
                                  "Modem asynchronous operation with start/stop byte framing",
                                  "Modem synchronous operation with HDLC framing",
                                  nullptr};
const char* const b2_support[] = {"ISO 7776 (X.75 SLP), always set",
                                  "Transparent",
                                  "SDLC",
                                  "LAPD in accordance with Q.921 for D channel X.25 (SAPI 16)",
                                  "T.30 for Group 3 fax",
                                  "Point-to-Point Protocol (PPP)",
                                  "Transparent (ignoring framing errors of B1 protocol)",
                                  "Modem error correction and compression (V.42 bis or MNP5)",
                                  "ISO 7776 (X.75 SLP) modified supporting V.42 bis compression",
                                  "V.120 asynchronous mode",
                                  "V.120 asynchronous mode supporting V.42 bis",
                                  "V.120 bit-transparent mode",
                                  "LAPD in accordance with Q.921 including free SAPI selection",
                                  nullptr};
// "reserved" keeps the place of bit 6, so that "Modem" stays at bit 7.
const char* const b3_support[] = {"Transparent, always set",
                                  "T.90NL with compatibility to T.70NL in accordance with T.90 Appendix II.",
                                  "ISO 8208 (X.25 DTE-DTE)",
                                  "X.25 DCE",
                                  "T.30 for Group 3 fax",
                                  "T.30 for Group 3 fax with extensions",
                                  "reserved",
                                  "Modem",
                                  nullptr};

// The offsets in use are 4 for the global options, 8 for B1, 12 for B2 and 16 for B3.
uint32_t profile_word(int offset) { return capi_dword(capi + offset); }

// heading is itself the printf format and must hold exactly one conversion for an unsigned long. A
// word of 5 marks the first and third names.
void show_bits(const char* heading, uint32_t word, const char* const* names) {
  std::printf(heading, (unsigned long)word);
  for (int bit = 0; names[bit]; ++bit) std::printf("  [%c] %s\n", (word >> bit & 1) ? 'X' : ' ', names[bit]);
}

// Always gives false, so that a caller can report and leave in one return statement.
bool fail(const char* message) {
  std::printf("%s", message);
  returncode = 2;
  return false;
}

bool ask_profile(unsigned controller) {
  std::memset(capi, 0, PROFILE_SIZE);
  // The controller number travels in the buffer that also receives the answer. Clearing the buffer
  // first keeps nothing of an earlier profile.
  capi[0] = uint8_t(controller);
  return VORN_CAPI_GET_PROFILE(capi) == 0;
}

}  // namespace

bool check_controller() {
  if (!ask_profile(0)) return fail("GET_PROFILE Error\n");
  // Must be read before the second ask_profile, which clears the array.
  unsigned installed = capi_word(capi);
  if (installed == 0) return fail("No ISDN-Controllers installed\n");
  if (writecapiinfo) std::printf("\nInstalled controllers: %d\n", installed);
  if (Controller > installed) return fail("Wrong Controller\n");
  if (!ask_profile(Controller)) return fail("GET_PROFILE Error\n");
  if (writecapiinfo) {
    std::printf("Controller Number:     %d\n", Controller);
    std::printf("Number of B-Channels:  %d\n", capi_word(capi + 2));
    show_bits("\nGlobal Options: %08lx\n", profile_word(4), global_options);
    show_bits("\nB1 Protocol Options: %08lx\n", profile_word(8), b1_support);
    show_bits("\nB2 Protocol Options: %08lx\n", profile_word(12), b2_support);
    show_bits("\nB3 Protocol Options: %08lx\n", profile_word(16), b3_support);
    std::printf("\n");
  }
  // Needs bit 0 of the global, B1 and B2 words, but bit 1 of the B3 word, which is T.90NL. A B3
  // word of 1, transparent only, therefore fails.
  bool basic = (profile_word(4) & 1) && (profile_word(8) & 1) && (profile_word(12) & 1) && (profile_word(16) & 2);
  if (!basic) return fail("Profile does not meet PLIMO requirements\n");
  // Bit 9 of B1, the synchronous modem with HDLC framing, matters only when a modem protocol was
  // selected.
  if (vorn_copy_selected_protocol != 0 && !(profile_word(8) & (1u << 9))) {
    std::printf("Profile does not meet PLIMO requirements:\n");
    std::printf("  protocol '%s' not supported\n", b1_support[9]);
    returncode = 2;
    return false;
  }
  return true;
}
