// Setting up and clearing the ISDN connection, and the one place that waits for CAPI events.
#pragma once
#include <cstdint>

extern uint32_t PLCIcode;
extern uint32_t NCCIcode;
extern uint16_t d_bit;
extern uint16_t api_message;

const char* cau_q931(unsigned cause);
uint16_t cau_rcode(unsigned cause);

int connect(uint16_t pvc, const char* number);
// CONNECT_REQ from the given calling party up to the active call; 0, or 3 after saying why not.
int place_call(uint8_t cip, const uint8_t* called, const uint8_t* called_subaddress, const uint8_t* calling,
               const uint8_t* calling_subaddress, const uint8_t* b_protocol, const uint8_t* additional_info);
// Clears the logical connection, when there is one, and returns once it is gone; the call stays.
void clear_logical_connection();
void disconnect();
uint16_t wait_for(uint16_t expected, int verbose);
// wait_for with no expected message for a caller that does not read the keyboard: blocks on the
// device alone, so a keyboard at end of input or with unread keys cannot make it spin.
uint16_t wait_event(int verbose);
// A DATA_B3_IND that arrived while a confirmation was awaited: made the current message.
bool take_held_indication();
// Builds the NCPI and the called party structures of a number text; false with the reason
// printed when the text asks for something the selected protocol cannot do.
struct called_party {
  uint8_t number[64];
  uint8_t subaddress[64];
  uint8_t ncpi[64];
  uint8_t* b_protocol;
  bool d_channel;
};
bool parse_called_party(uint16_t pvc, const char* text, called_party* out);
