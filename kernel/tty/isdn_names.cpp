/* Names of channel states and card codes for traces and management, and the status dump. */
#include "isdn_trace.h"

/* Management and traces name the states up to C_DATA_XFER; C_DATA_DISC_X shows as "OTHER", as
 * it always has. */
const char* isdnStateName(int state) {
// Builds the name array from the state list by position, so the list has to stand in ascending
// order from 0 for names[state] to fit.
#define ISDN_CHANNEL_STATE_NAME(name, number) #name,
  static const char* const names[] = {ISDN_CHANNEL_STATES(ISDN_CHANNEL_STATE_NAME)};
#undef ISDN_CHANNEL_STATE_NAME
// Stops the build when a number written in the list differs from its enumerator.
#define ISDN_CHANNEL_STATE_AT_ITS_PLACE(name, number) static_assert(name == number, #name);
  ISDN_CHANNEL_STATES(ISDN_CHANNEL_STATE_AT_ITS_PLACE)
#undef ISDN_CHANNEL_STATE_AT_ITS_PLACE
  return state >= 0 && state <= C_DATA_XFER ? names[state] : "OTHER";
}

// One code can carry two names, depending on whether it goes to the card or comes from it.
struct code_name {
  int code;
  const char* request;
  const char* indication;
};

// The codes have gaps, such as 7 and 22 to 24, so the table is searched and not indexed. The row
// with the null request ends the search and must stay last.
static const code_name sig_names[] = {
    {1, "S-CALL_REQ", "S-CALL_CON"}, {2, "S-LISTEN_REQ", "S-CALL_IND"}, {3, "S-HANGUP", "S-HANGUP"},
    {4, "S-SUSPEND", "S-SUSPEND"}, {5, "S-RESUME", "S-RESUME"}, {6, "S-SUSPEND_REJ", "S-SUSPEND_REJ"},
    {8, "S-USER_DATA", "S-USER_DATA"}, {9, "S-CONGESTION", "S-CONGESTION"},
    {10, "S-INDICATE_REQ", "S-INDICATE_IND"}, {11, "S-CALL_RES", "S-CALL_RES"},
    {12, "S-CALL_ALERT", "S-CALL_ALERT"}, {13, "S-INFO_REQ", "S-INFO_IND"}, {14, "S-REJECT", "S-REJECT"},
    {15, "S-RESOURCES", "S-RESOURCES"}, {16, "S-TEL_CTRL", "S-TEL_CTRL"}, {17, "S-STATUS_REQ", "S-STATUS_REQ"},
    {18, "S-FAC_REG_REQ", "S-FAC_REG_REQ"}, {19, "S-FAC_REG_ACK", "S-FAC_REG_ACK"},
    {20, "S-FAC_REG_REJ", "S-FAC_REG_REJ"}, {21, "S-CALL_COMPLETE", "S-CALL_COMPLETE"},
    {25, "S-FACILITY_REQ", "S-FACILITY_IND"}, {29, "S-SIG_CTRL", "S-SIG_CTRL"}, {30, "S-DSP_CTRL", "S-DSP_CTRL"},
    {31, "S-LAW_REQ", "S-LAW_REQ"}, {254, "S-UREMOVE", "S-UREMOVE"}, {255, "S-REMOVE", "S-REMOVE"},
    {0, nullptr, nullptr}};

// Code 2, for example, gives "S-LISTEN_REQ" when request is nonzero and "S-CALL_IND" when it is 0.
// An unlisted code still gives a printable string, never null.
const char* sig_name(int code, int request) {
  for (const code_name* n = sig_names; n->request; n++)
    if (n->code == code)
      return request ? n->request : n->indication;
  return "S-UNKNOWN";
}

const char* net_name(int code) {
  static const char* const names[] = {nullptr, "N_MDATA", "N_CONNECT", "N_CONNECT_ACK", "N_DISC", "N_DISC_ACK",
                                      "N_RESET", "N_RESET_ACK", "N_DATA", "N_EDATA", "N_UDATA", "N_BDATA",
                                      "N_DATA_ACK", "N_EDATA_ACK"};
  // Tested before the masking, since 255 & 0x0F is 15 and would end as unknown.
  if (code == 255)
    return "N_REMOVE";
  // Only the low four bits choose the name, so flag bits above them do no harm: 0x28 gives 8,
  // "N_DATA".
  int low = code & 0x0F;
  if (low >= 1 && low <= 13)
    return names[low];
  // Reached for low values 0, 14 and 15; the full code is traced because the returned name doesn't
  // tell it.
  ISDN_TRC((" -<%02x>- ", code));
  return "N-UNKNOWN NS";
}

void print_adapter_status(void) {
  int n = 0;
  // A null channel array prints nothing. The counter starts at 1 and so agrees with
  // isdn_channel_number.
  for (isdn_channel* ch = Machine.channels; ch && ch < Machine.channels_end; ch++) {
    ISDN_TRC(("C:%d -----------------------------------------------", ++n));
    ISDN_TRC(("[%p:%s], state: %d", ch, ch->name, ch->state));
    ISDN_TRC(("[%p:%s], Sig:%04x", ch, ch->name, vorn_entity_id(&ch->sig)));
    ISDN_TRC(("[%p:%s], sig_busy:%d", ch, ch->name, ch->sig_busy));
    ISDN_TRC(("[%p:%s], Net:%04x", ch, ch->name, vorn_entity_id(&ch->net)));
    ISDN_TRC(("[%p:%s], net_busy:%d", ch, ch->name, ch->net_busy));
    ISDN_TRC(("[%p:%s], net_rc:%d", ch, ch->name, ch->net_rc));
    ISDN_TRC(("[%p:%s], NetFC:%d", ch, ch->name, ch->NetFC));
    ISDN_TRC(("[%p:%s], sig_hup_rnr:%d", ch, ch->name, ch->sig_hup_rnr));
    ISDN_TRC(("[%p:%s], sig_remove_sent:%d", ch, ch->name, ch->sig_remove_sent));
  }
}

// Callable form of the inline helper. Numbers start at 1, which leaves 0 as a number that
// isdn_channel_of maps to no channel.
vorn_u32 isdn_channel_number_of(const isdn_channel* channel) { return isdn_channel_number(channel); }
