/*
 * Holds the texts for the numeric codes of D-channel signalling: protocols, message types,
 * information elements, causes, call states and their timers. The code tables are sparse lists of
 * code and name, each closed by a row with a null name, so they are meant to be walked from the
 * start. Call states are dense instead, so two arrays indexed by the state number serve them,
 * reached through two functions that check the range first. All of it is constant; the one buffer
 * written to belongs to the caller.
 */
#include "sig_names.h"

#include <cstdio>

// The names are padded with spaces to seven characters, so that whatever is printed after them
// lines up. A new name should keep that width.
const XlogName pd[] = {{0x08, "Q.931  "}, {0x0C, "CORNET "}, {0x40, "DKZE   "}, {0x41, "1TR6   "}, {0, nullptr}};

// The rows are not in strict code order (0x2D follows 0x37, and 0x7B follows 0x7D), so a binary
// search would miss some. Each code occurs once, so the order does not affect which name is found.
const XlogName mt[] = {
    {0x01, "ALERT"},        {0x02, "CALL_PROC"},    {0x03, "PROGRESS"},     {0x05, "SETUP"},
    {0x07, "CONN"},         {0x0D, "SETUP_ACK"},    {0x0F, "CONN_ACK"},     {0x20, "USER_INFO"},
    {0x21, "SUSP_REJ"},     {0x22, "RESUME_REJ"},   {0x24, "HOLD_REQ"},     {0x25, "SUSP"},
    {0x26, "RESUME"},       {0x28, "HOLD_ACK"},     {0x30, "HOLD_REJ"},     {0x31, "RETRIEVE_REQ"},
    {0x33, "RETRIEVE_ACK"}, {0x37, "RETRIEVE_REJ"}, {0x2D, "SUSP_ACK"},     {0x2E, "RESUME_ACK"},
    {0x45, "DISC"},         {0x46, "RESTART"},      {0x4D, "REL"},          {0x4E, "RESTART_ACK"},
    {0x5A, "REL_COM"},      {0x60, "SEGMENT"},      {0x62, "FACILITY"},     {0x64, "REGISTER"},
    {0x6D, "GINFO"},        {0x6E, "NOTIFY"},       {0x75, "STATUS_ENQ"},   {0x79, "CONGESTION_CTRL"},
    {0x7D, "STATUS"},       {0x7B, "INFO"},         {0, nullptr}};

// Code 0 is a real entry here, SMSG, so a walk must stop at the null name and not at a zero code.
// Some codes are wider than an octet: 0x601 cut to eight bits would be 0x01, which has no row. In
// Q.931 the congestion level and repeat indicator elements carry a value in their low four bits,
// so an octet such as 0xB7 matches 0x0B0 only after those bits are cleared, while 0xA0 and 0xA1
// differ in just those bits and must be compared whole.
const XlogName ie[] = {
    {0x0A1, "Sending complete"}, {0x0A0, "MORE"},       {0x0B0, "Congestion level"}, {0x0D0, "Repeat indicator"},
    {0x000, "SMSG"},             {0x004, "Bearer Capability"}, {0x008, "Cause"},     {0x00C, "Connected Address"},
    {0x010, "Call Identity"},    {0x014, "Call State"}, {0x018, "Channel Id"},       {0x01A, "Advice of Charge"},
    {0x01C, "Facility"},         {0x01E, "Progress Indicator"}, {0x020, "NSF"},      {0x027, "Notify Indicator"},
    {0x028, "Display"},          {0x029, "Date"},       {0x02C, "Key "},             {0x034, "Signal"},
    {0x03A, "SPID"},             {0x03B, "Endpoint Id"}, {0x04C, "Connected Number"}, {0x06C, "Calling Party Number"},
    {0x06D, "Calling Party Subaddress"}, {0x070, "Called Party Number"}, {0x071, "Called Party Subaddress"},
    {0x074, "Redirecting Number"}, {0x076, "Redirection Number"}, {0x078, "TNET"},  {0x079, "Restart Indicator"},
    {0x07C, "LLC"},              {0x07D, "HLC"},        {0x07E, "User User Info"},   {0x07F, "ESC"},
    {0x51A, "Advice of Charge"}, {0x61A, "Advice of Charge"}, {0x601, "Service Indicator"},
    {0x602, "Charging Info"},    {0x603, "Date"},       {0x607, "Called Party State"}, {0, nullptr}};

// Codes are the seven-bit cause values, 1 to 127. In a Q.931 cause element the top bit of that
// octet is the extension bit, so 0x90 has to be masked to 16 before it finds "Normal call
// clearing". The list has gaps, such as 4 and 5, so a lookup has to cope with finding no row.
const XlogName cau_q931[] = {
    {1, "Unallocated (unassigned) number"},
    {2, "No route to specified transit network"},
    {3, "No route to destination"},
    {6, "Channel unacceptable"},
    {7, "Call awarded and being deliverd in an established channel"},
    {16, "Normal call clearing"},
    {17, "User busy"},
    {18, "No user responding"},
    {19, "No answer from user (user alerted)"},
    {21, "Call rejected"},
    {22, "Number changed"},
    {26, "Non-selected user clearing"},
    {27, "Destination out of order"},
    {28, "Invalid number format"},
    {29, "Facility rejected"},
    {30, "Response to STATUS ENQUIRY"},
    {31, "Normal, unspecified"},
    {34, "No circuit/channel available"},
    {38, "Network out of order"},
    {41, "Temporary failure"},
    {42, "Switching equipment congestion"},
    {43, "Access information discarded"},
    {44, "Requested circuit/channel not available"},
    {47, "Resources unavailable, unspecified"},
    {49, "Quality of service unavailable"},
    {50, "Requested facility not subscribed"},
    {57, "Bearer capability not authorized"},
    {58, "Bearer capability not presently available"},
    {63, "Service or option not available, unspecified"},
    {65, "Bearer capability not implemented"},
    {66, "Channel type not implemented"},
    {69, "Requested facility not implemented"},
    {70, "Only restricted digital information bearer capability is available"},
    {79, "Service or option not implemented, unspecified"},
    {81, "Invalid call reference value"},
    {82, "Identified channel does not exist"},
    {83, "A suspended call exists, but this call identity does not"},
    {84, "Call identity in use"},
    {85, "No call suspended"},
    {86, "Call having the requested call identity has been cleared"},
    {88, "Incompatible destination"},
    {91, "Invalid transit network selection"},
    {95, "Invalid message, unspecified"},
    {96, "Mandatory information element is missing"},
    {97, "Message type non-existent or not implemented"},
    {98, "Message not compatible with call state or not implemented"},
    {99, "Information element non-existent or not implemented"},
    {100, "Invalid information element contents"},
    {101, "Message not compatible with call state"},
    {102, "Recovery on timer expiry"},
    {111, "Protocol error, unspecified"},
    {127, "Internetworking, unspecified"},
    {0, nullptr}};

// Kept apart from the Q.931 causes because the same number often means something else: 17 is "User
// busy" there but "Requested facility not subscribed" here, where a busy user is 59. The table
// must therefore be picked by the message's protocol before the cause is looked up.
const XlogName cau_1tr6[] = {
    {1, "Invalid call reference"},
    {3, "Bearer service not implemented"},
    {6, "Channel unacceptable"},
    {7, "Call identity does not exist"},
    {8, "Call identity in use"},
    {10, "No channel available"},
    {16, "Requested facility not implemented"},
    {17, "Requested facility not subscribed"},
    {32, "Outgoing call barred"},
    {33, "User access busy"},
    {34, "Wrong closed user group"},
    {37, "Semipermanent connection not allowed"},
    {48, "Reverse charging not allowed at originating end"},
    {53, "Destination not obtainable"},
    {56, "Number changed"},
    {57, "Out of order"},
    {58, "No User responding"},
    {59, "User busy"},
    {61, "Incoming calls barred"},
    {62, "Call rejected"},
    {88, "Incompatible destination"},
    {89, "Network congestion"},
    {90, "Remote user initiated"},
    {112, "Local procedure error"},
    {113, "Remote procedure error"},
    {114, "Remote user suspended"},
    {115, "Remote user resumed"},
    {127, "User info discarded locally"},
    {0, nullptr}};

namespace {

// Both arrays below have this length and share the state number as index, 0 to 25. If it is
// raised, each array needs its new entries written out, since elements left out would be null
// pointers, not empty strings.
constexpr unsigned kStates = 26;

// An empty string holds the place of a number without a name, such as 5 or 13, so that later names
// stay at their index: "Release request" is 19 and "Overlap receiving" is 25.
const char* const sig_state[kStates] = {
    "Null state", "Call initiated", "Overlap sending", "Outgoing call proceeding", "Call delivered", "",
    "Call present", "Call received", "Connect request", "Incoming call proceeding", "Active",
    "Disconnect request", "Disconnect indication", "", "", "Suspend request", "", "Resume request", "",
    "Release request", "", "", "", "", "", "Overlap receiving"};

// Lines up with sig_state by position: T303 at 1 belongs to "Call initiated", T308 at 19 to
// "Release request". An empty string means that no timer is named for the state.
const char* const sig_timeout[kStates] = {"", "T303", "", "", "", "", "", "", "T313", "", "T309", "T305", "", "",
                                          "", "T319", "", "T318", "", "T308", "", "", "", "", "", "T302"};

}  // namespace

// The result is either a constant string or scratch itself, so it must not be used after scratch
// is gone or reused. State 5 gives an empty string, not "5"; only numbers from 26 up are written
// as digits, and snprintf cuts them to size. "26" needs 3 characters with the terminator.
const char* sig_state_name(unsigned state, char* scratch, unsigned size) {
  if (state < kStates) return sig_state[state];
  snprintf(scratch, size, "%u", state);
  return scratch;
}

// An unnamed timer and a state out of range both give an empty string, so the result is not null
// and can be printed as it is.
const char* sig_timeout_name(unsigned state) { return state < kStates ? sig_timeout[state] : ""; }
