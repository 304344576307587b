/* The 22 factory profiles and loading one into a settings record. */
#include <string.h>

#include "at.h"
#include "isdn_protocols.h"
#include "port.h"

// Holds the factory settings as 256-byte images, built from a small table on the first call of
// atFactoryProfile, which the other profile functions go through. The build applies common
// defaults first and then the exceptions of single profiles. atProfile copies an image over a
// port's record and adapts the copy, so the shared images stay as built. atState is separate and
// turns a state number into its text.
struct profile_row {
  vorn_u8 mode, protocol, service, add_info, rate;
};

// The position is the profile number. atGetProfile returns the first row with a protocol, so order
// decides between equals: protocol 6 gives profile 6, not 7, and protocol 0 gives 14.
static const profile_row rows[AT_PROFILES] = {
    {7, 11, 1, 2, 0xFF},     {1, 1, 7, 0, 0xFF},     {1, 2, 7, 0, 0xFF},     {1, 3, 7, 0, 7},
    {1, 4, 1, 2, 0xFF},      {1, 5, 1, 2, 0xFF},     {1, 6, 7, 0, 0xFF},     {1, 6, 7, 0xAA, 9},
    {3, 8, 1, 0, 0xFF},      {4, 9, 7, 0, 0xFF},     {4, 9, 7, 0xAA, 9},     {5, 10, 7, 0, 0xFF},
    {6, 10, 7, 0, 0xFF},     {2, 7, 1, 2, 0xFF},     {1, 0, 0xFF, 0xFF, 0xFF}, {1, 12, 7, 0, 0xFF},
    {1, 13, 7, 0, 0xFF},     {1, 14, 7, 0, 0xFF},    {1, 15, 7, 0, 0xFF},    {1, 0, 0xFF, 0xFF, 0xFF},
    {1, 0, 0xFF, 0xFF, 0xFF}, {1, 0, 0xFF, 0xFF, 0xFF},
};

static vorn_u8 Profiles[AT_PROFILES][256];
static int profiles_built;

static void build_profiles(void) {
  for (int n = 0; n < AT_PROFILES; n++) {
    vorn_u8* p = Profiles[n];
    memset(p, 0, 256);
    p[P_NUMBER] = (vorn_u8)n;
    p[P_MODE] = rows[n].mode;
    p[P_PROTOCOL] = rows[n].protocol;
    p[P_SERVICE] = rows[n].service;
    p[P_ADD_INFO] = rows[n].add_info;
    p[P_RATE] = rows[n].rate;
    p[P_CALLED_TYPE] = p[P_CALLING_TYPE] = 0xFF;
    p[P_ONLINE] = 1;
    p[P_ECHO] = 1;
    p[P_VERBOSE] = 1;
    p[P_XSET] = 4;
    p[P_AMP_D] = 2;
    p[P_S0] = 255;
    p[P_S2] = 43;
    p[P_OPTIONS + O_ERROR_CONTROL] = 0x40;
    p[P_OPTIONS + O_S140] = 3;
    p[P_OPTIONS + O_S141] = 48;
  }
  // Exceptions follow the loop, which would otherwise overwrite them with the common defaults.
  Profiles[0][P_S0] = 0;
  Profiles[8][P_ONLINE] = 0;
  for (int n = 9; n <= 10; n++) {
    Profiles[n][P_ECHO] = 0;
    Profiles[n][P_VERBOSE] = 0;
    Profiles[n][P_FRAMING] = 5;
  }
  Profiles[13][P_ONLINE] = 0;
  Profiles[13][P_AMP_K] = 4;
  Profiles[13][P_RSP_DELAY] = 25;
  Profiles[19][P_DETECT] = 3;
  Profiles[20][P_DETECT] = 1;
  Profiles[21][P_DETECT] = 2;
  profiles_built = 1;
}

const vorn_u8* atFactoryProfile(int n) {
  if (!profiles_built)
    build_profiles();
  return n >= 0 && n < AT_PROFILES ? Profiles[n] : nullptr;
}

void atProfile(AtSettings* s, int n) {
  // n has to be 0 to 21, as the pointer is used unchecked by the copy. The whole image is
  // replaced, so the adjustments below must come after it.
  memcpy(s->p, atFactoryProfile(n), 256);
  // The driver's delay is a lower bound: profile 13 asks for 25, which a driver value of 40 raises
  // and one of 10 leaves alone.
  if (s->p[P_RSP_DELAY] < PortDriver.rsp_delay)
    s->p[P_RSP_DELAY] = PortDriver.rsp_delay;
  // Protocols 13 to 15, found in profiles 16 to 18, need octet strings that the table has no
  // columns for; 13 also replaces the table's rate 0xFF with 7.
  switch (s->p[P_PROTOCOL]) {
    case 13:
      memcpy(s->p + P_BC, piafs_32K_BC, sizeof(piafs_32K_BC));
      s->p[P_RATE] = 7;
      break;
    case 14:
      memcpy(s->p + P_BC, piafs_64K_BC, sizeof(piafs_64K_BC));
      memcpy(s->p + P_CALLING_SUB, piafs_64K_FIX_OrigSa, sizeof(piafs_64K_FIX_OrigSa));
      break;
    case 15:
      memcpy(s->p + P_BC, piafs_64K_BC, sizeof(piafs_64K_BC));
      memcpy(s->p + P_CALLING_SUB, piafs_64K_VAR_OrigSa, sizeof(piafs_64K_VAR_OrigSa));
      break;
    default:
      break;
  }
}

int atGetProfile(int protocol) {
  // Ending at 20 loses nothing, as profile 21 shares protocol 0 with profile 14. 255 means no
  // profile has the protocol.
  for (int n = 0; n <= 20; n++)
    if (atFactoryProfile(n)[P_PROTOCOL] == protocol)
      return n;
  return 255;
}

const char* atState(int state) {
#define AT_STATE_NAME(name, number, text) text,
  static const char* const names[] = {AT_STATES(AT_STATE_NAME)};
#undef AT_STATE_NAME
// Checks at compile time that each state's value equals the number listed with it and lies inside
// names, so a state can serve as the index.
#define AT_STATE_AT_ITS_PLACE(name, number, text) \
  static_assert(name == number && number < sizeof(names) / sizeof(names[0]), #name);
  AT_STATES(AT_STATE_AT_ITS_PLACE)
#undef AT_STATE_AT_ITS_PLACE
  return state >= 0 && state < (int)(sizeof(names) / sizeof(names[0])) ? names[state] : "OTHER";
}
