/*
 * Turns CAPI message codes into the names shown in the trace. The last row of the table has a null
 * name and ends the search, so value_to_text needs no size and works on other tables of the same
 * form.
 */
#include "capi20.h"

// Each request or indication is followed by its confirmation or response.
const capi_code_name capi_msg_tab[] = {
    {0x8001, "ALERT_R"}, {0x8101, "ALERT_R ACK"},
    {0x8002, "CONNECT_R"}, {0x8102, "CONNECT_R ACK"},
    {0x8202, "CONNECT_I"}, {0x8302, "CONNECT_I ACK"},
    {0x8203, "CONNECT_ACTIVE_I"}, {0x8303, "CONNECT_ACTIVE_I ACK"},
    {0x8004, "DISCONNECT_R"}, {0x8104, "DISCONNECT_R ACK"},
    {0x8204, "DISCONNECT_I"}, {0x8304, "DISCONNECT_I ACK"},
    {0x8005, "LISTEN_R"}, {0x8105, "LISTEN_R ACK"},
    {0x8084, "DISCONNECT_B3_R"}, {0x8184, "DISCONNECT_B3_R ACK"},
    {0x8008, "INFO_R"}, {0x8108, "INFO_R ACK"},
    {0x8208, "INFO_I"}, {0x8308, "INFO_I ACK"},
    {0x8041, "SELECT_B_REQ"}, {0x8141, "SELECT_B_REQ ACK"},
    {0x8080, "FACILITY_R"}, {0x8180, "FACILITY_R ACK"},
    {0x8280, "FACILITY_I"}, {0x8380, "FACILITY_I ACK"},
    {0x8082, "CONNECT_B3_R"}, {0x8182, "CONNECT_B3_R ACK"},
    {0x8282, "CONNECT_B3_I"}, {0x8382, "CONNECT_B3_I ACK"},
    {0x8283, "CONNECT_B3_ACTIVE_I"}, {0x8383, "CONNECT_B3_ACTIVE_I ACK"},
    {0x8284, "DISCONNECT_B3_I"}, {0x8384, "DISCONNECT_B3_I ACK"},
    {0x8086, "DATA_B3_R"}, {0x8186, "DATA_B3_R ACK"},
    {0x8286, "DATA_B3_I"}, {0x8386, "DATA_B3_I ACK"},
    {0x8087, "RESET_B3_R"}, {0x8187, "RESET_B3_R ACK"},
    {0x8287, "RESET_B3_I"}, {0x8387, "RESET_B3_I ACK"},
    {0x8288, "CONNECT_B3_T90_ACTIVE_I"}, {0x8388, "CONNECT_B3_T90_ACTIVE_I ACK"},
    {0x80FF, "MANUFACTURER_R"}, {0x81FF, "MANUFACTURER_R ACK"},
    {0x82FF, "MANUFACTURER_I"}, {0x83FF, "MANUFACTURER_I ACK"},
    {0, nullptr},
};

// Searches from the top and returns the first match. A table without the closing row would be read
// past its end.
const char* value_to_text(const capi_code_name* table, uint16_t code) {
  for (; table->name; ++table) {
    if (table->code == code) return table->name;
  }
  // A code without a row, such as 0x8088, still gets a text, so the result is never null and can
  // go straight to a %s.
  return "UNKNOWN";
}
