/*
 * Holds constant tables that pair the numeric code of a field with the text to show for it. A
 * table is handed on as a pointer and a row count, and a lookup has to compare codes, because many
 * tables skip codes and a row's index is then not its code. A value without a row prints as
 * "Unknown". The header comes first so that its extern declarations give these const arrays
 * external linkage; without them each array would be private to this source file.
 */
#include "dchan/service_tables.h"

// Codes are field values already shifted down to bit 0, not whole octets. The bound in brackets
// must match the header. Too many rows for the bound fail to compile, but a bound larger than the
// list silently appends zeroed rows, which would carry code 0 a second time.
const _TInf_Value_tag IF_Information_Transfer_Capability[6] = {
    {0, "Speech"},
    {8, "Unrestricted digital information"},
    {9, "Restricted digital information"},
    {0x10, "3.1 kHz audio"},
    {0x11, "7 kHz audio"},
    {0x18, "Video"},
};

// Above 64 kbit/s the texts are multiples of the 64 kbit/s channel: 384 is 6 x 64, 1536 is 24 x 64
// and 1920 is 30 x 64. Code 0 stands for no rate at all but for packet mode.
const _TInf_Value_tag IF_Information_Transfer_Rate[6] = {
    {0, "This code shall be used for packet-mode calls"},
    {0x10, "64 kbit/s"},
    {0x11, "2 x 64 kbit/s"},
    {0x13, "384 kbit/s"},
    {0x15, "1536 kbit/s"},
    {0x17, "1920 kbit/s"},
};

// The codes are 0 and 2, so indexing with the code would run past the two rows.
const _TInf_Value_tag IF_Transfer_Mode[2] = {{0, "Circuit mode"}, {2, "Packet mode"}};
// A table with one row still goes through the same lookup: code 0 gets its text and every other
// value has no row.
const _TInf_Value_tag IF_Establishment[1] = {{0, "Demand"}};
const _TInf_Value_tag IF_Configuration[1] = {{0, "Point-to-point"}};
// Four of the eight values of a three-bit field are listed; a value of 5, for example, finds no
// row.
const _TInf_Value_tag IF_Structure[4] = {
    {0, "Default"}, {1, "8 kHz integrity"}, {4, "Service data unit integrity"}, {7, "Unstructured"}};
const _TInf_Value_tag IF_Symmetry[1] = {{0, "Bi-directional symmetric"}};

// Codes start at 1, so row 0 holds code 1 and a value of 0 has no text.
const _TInf_Value_tag IF_User_Information_Layer_1_Protocol[9] = {
    {1, "CCITT standardized rate adaption V.110/X.30."},
    {2, "Recommendation G.711 m-law"},
    {3, "Recommendation G.711 A-law"},
    {4, "Recommendation G.721 32kbit/s ADPCM and Recommendation I.460"},
    {5, "Recommendation G.722 and G.725 7 kHz audio"},
    {6, "Recommendation G.7xx 384 kbit/s video"},
    {7, "Non-CCITT standardized rate adaption."},
    {8, "CCITT standardized rate adaption V.120."},
    {9, "CCITT standardized rate adaption X.31 HDLC flag stuffing."},
};

// The code equals the layer number, and 0 is left without a row.
const _TInf_Value_tag IF_Layer_Identificator[3] = {{1, "Layer 1"}, {2, "Layer 2"}, {3, "Layer 3"}};

// The 27 rows cover codes 0 to 0x1F with gaps at 0x0D and at 0x11 to 0x14, which makes 32 - 5 =
// 27. Codes 0x17 and 0x18 name the same two speeds in opposite order, so swapping their rows'
// texts would reverse the directions shown.
const _TInf_Value_tag IF_User_Rate[27] = {
    {0, "Rate is indicated by E-bits specified in Recommendation I.460"},
    {1, "0.6 kbit/s Recommendation V.6 and X.1"},
    {2, "1.2 kbit/s Recommendation V.6"},
    {3, "2.4 kbit/s Recommendation V.6 and X.1"},
    {4, "3.6 kbit/s Recommendation V.6"},
    {5, "4.8 kbit/s Recommendation V.6 and X.1"},
    {6, "7.2 kbit/s Recommendation V.6"},
    {7, "8 kbit/s Recommendation I.460"},
    {8, "9.6 kbit/s Recommendation V.6 and X.1"},
    {9, "14.4 kbit/s Recommendation V.6"},
    {0x0A, "16 kbit/s Recommendation I.420"},
    {0x0B, "19.2 kbit/s Recommendation V.6"},
    {0x0C, "32 kbit/s Recommendation I.460"},
    {0x0E, "48 kbit/s Recommendation V.6 and X.1"},
    {0x0F, "56 kbit/s Recommendation V.6"},
    {0x10, "64 kbit/s Recommendation X.1"},
    {0x15, "0.1345 kbit/s Recommendation X.1"},
    {0x16, "0.100 kbit/s Recommendation X.1"},
    {0x17, "0.075/1.2 kbit/s Recommendation V.6 and X.1"},
    {0x18, "1.2/0.075 kbit/s Recommendation V.6 and X.1"},
    {0x19, "0.050 kbit/s Recommendation V.6 and X.1"},
    {0x1A, "0.075 kbit/s Recommendation V.6 and X.1"},
    {0x1B, "0.110 kbit/s Recommendation V.6 and X.1"},
    {0x1C, "0.150 kbit/s Recommendation V.6 and X.1"},
    {0x1D, "0.200 kbit/s Recommendation V.6 and X.1"},
    {0x1E, "0.300 kbit/s Recommendation V.6 and X.1"},
    {0x1F, "12 kbit/s Recommendation V.6"},
};

// Rows 0 and 1 cover both values of a single bit, so a one-bit field with this table finds a text
// whatever the octet holds. The same goes for the other tables below that list just 0 and 1.
const _TInf_Value_tag IF_Negotiation[2] = {{0, "In-band negotiation not possible"},
                                           {1, "In-band negotiation possible"}};
const _TInf_Value_tag IF_Synchronous_Asynchronous[2] = {{0, "Synchronous"}, {1, "Asynchronous"}};
// The reception table speaks of what can be accepted and the transmission table of what is
// required to be sent. The two are not interchangeable although their codes are the same; the
// clock tables below are split in the same way.
const _TInf_Value_tag IF_Flow_Control_On_Reception_Rx[2] = {
    {0, "Cannot accept data with flow control mechanism"}, {1, "Can accept data with flow control mechanism"}};
const _TInf_Value_tag IF_Flow_Control_On_Transmission_Tx[2] = {
    {0, "Not required to send data with flow control mechanism"},
    {1, "Required to send data with flow control mechanism"}};
const _TInf_Value_tag IF_NIC_On_Reception_Rx[2] = {{0, "Cannot accept data with Network Independent Clock"},
                                                   {1, "Can accept data with Network Independent Clock"}};
const _TInf_Value_tag IF_NIC_On_Transmission_Tx[2] = {
    {0, "Not required to send data with Network Independent Clock"},
    {1, "Required to send data with Network Independent Clock"}};
// All four values of a two-bit field have a row, with 0 meaning that no intermediate rate is used.
const _TInf_Value_tag IF_Intermediate_Rate[4] = {
    {0, "Not used"}, {1, "8 kbit/s"}, {2, "16 kbit/s"}, {3, "32 kbit/s"}};
const _TInf_Value_tag IF_In_Out_Band_Negotiation[2] = {
    {0, "Is done with USER INFORMATION messages on a temporary signalling connection"},
    {1, "Is done in-band using logical link zero."}};
const _TInf_Value_tag IF_Assignor_Assignee[2] = {{0, "Message originator is Default assignee"},
                                                 {1, "Message originator is Assignor only"}};
const _TInf_Value_tag IF_Logical_Link_Identifier_Negotiation[2] = {{0, "Default, LLI = 256 only"},
                                                                   {1, "Full protocol negotiation"}};
const _TInf_Value_tag IF_Mode_Of_Operation[2] = {{0, "Bit transparent mode of operation"},
                                                 {1, "Protocol sensitive mode of operation"}};
const _TInf_Value_tag IF_Multiple_Frame_Establishment_Support_In_Data_Link[2] = {
    {0, "Multiple frame establishment not supported. Only UI frames allowed"},
    {1, "Multiple frame establishment supported"}};
const _TInf_Value_tag IF_Rate_Adaption_Header_No_Header[2] = {{0, "Rate adaption header not included"},
                                                              {1, "Rate adaption header included"}};
// Code 1 has no row, so "Even" sits at index 1 but belongs to code 2.
const _TInf_Value_tag IF_Parity_Information[5] = {
    {0, "Odd"}, {2, "Even"}, {3, "None"}, {4, "Forced to 0"}, {5, "Forced to 1"}};
// Here the codes are neither bit counts nor in step with them: 1 is 5 bits, 2 is 7 bits and 3 is 8
// bits.
const _TInf_Value_tag IF_Number_Of_Data_Bits_Excluding_Parity_Bit_If_Present[4] = {
    {0, "Not used"}, {1, "5 bits"}, {2, "7 bits"}, {3, "8 bits"}};
const _TInf_Value_tag IF_Number_Of_Stop_Bits[4] = {{0, "Not used"}, {1, "1 bit"}, {2, "1.5 bits"}, {3, "2 bits"}};

// Codes 0 to 0x0D are listed without a gap, so in this table index and code agree; a row added out
// of order would end that.
const _TInf_Value_tag IF_Modem_Type[14] = {
    {0, "Reserved"}, {1, "V.21"},     {2, "V.22"},       {3, "V.22 bis"},   {4, "V.23"},
    {5, "V.26"},     {6, "V.26 bis"}, {7, "V.26 ter"},   {8, "V.27"},       {9, "V.27 bis"},
    {0x0A, "V.27 ter"}, {0x0B, "V.29"}, {0x0C, "V.32"}, {0x0D, "V.35"},
};

const _TInf_Value_tag IF_Duplex_Mode[2] = {{0, "Half duplex"}, {1, "Full duplex"}};

// Codes 3 to 5 are missing between Q.921 and X.25, so from the third row on the index lags behind
// the code.
const _TInf_Value_tag IF_User_Information_Layer_2_Protocol[10] = {
    {1, "Basic mode ISO 1745"},
    {2, "CCITT Recommendation Q.921 (I.441)"},
    {6, "CCITT Recommendation X.25 link layer"},
    {7, "CCITT Recommendation X.25 Multilink"},
    {8, "Extended LAPB; for half duplex operation (T.71)"},
    {9, "HDLC ARM (ISO 4335)"},
    {0x0A, "HDLC NRM (ISO 4335)"},
    {0x0B, "HDLC ABM (ISO 4335)"},
    {0x0C, "LAN Logical link control (ISO 8802/2)"},
    {0x0D, "CCITT Recommendation X.75 Single Link Procedure (SLP)"},
};

// The user information layer 3 protocol codes of octet 7.
const _TInf_Value_tag IF_User_Information_Layer_3_Protocol[6] = {
    {2, "CCITT Recommendation Q.931 (I.451)"},
    {6, "CCITT Recommendation X.25 packet layer"},
    {7, "ISO/IEC 8208 (X.25 packet level protocol for data terminal equipment)"},
    {8, "CCITT Recommendation X.223 and ISO 8878 (use of ISO/IEC 8208 and X.25 to provide the OSI-CONS)"},
    {9, "ISO/IEC 8473 (OSI connectionless mode protocol)"},
    {0x0A, "CCITT Recommendation T.70 minimum network layer"},
};

// This speaks of out-band negotiation, while IF_Negotiation above has the in-band texts for the
// same codes 0 and 1.
const _TInf_Value_tag IF_LLC_Negotiation_Indicator[2] = {{0, "Out-band negotiation not possible"},
                                                         {1, "Out-band negotiation possible"}};
const _TInf_Value_tag IF_HLC_Presentation_Method_Of_Protocol_Profile[1] = {
    {1, "High layer protocol profile (without specification of attributes)"}};
// The single row has code 4, not 0, so a cleared field finds no text here.
const _TInf_Value_tag IF_HLC_Interpretation[1] = {
    {4, "First (primary only) high layer characteristics identification to be used in the call."}};

// The codes are sparse over the seven-bit range up to 0x7F, and 0x5E and 0x5F share one text on
// purpose of their codes being distinct rows. The text of 0x24 is two adjacent literals that the
// compiler joins; a comma between them would break the row. No text may contain a newline, since
// fill_ie ends a row there.
const _TInf_Value_tag IF_HLC_Extended_High_Layer_Characteristics_Identification[13] = {
    {1, "Telephony"},
    {4, "Facsimile Group 2/3 (Recommendation F.182)"},
    {0x21, "Facsimile Group 4 Class 1 (Recommendation F.184)"},
    {0x24, "Teletex service, basic and mixed mode of operation (Recommendation F.230) and facsimile service "
           "Group 4, Classes II and III (Recommendation F.184)"},
    {0x28, "Teletex service, basic and processable mode of operation (Recommendation F.220)"},
    {0x31, "Teletex service, basic mode of operation (Recommendations F.200)"},
    {0x32, "International interworking for Videotex services (Recommendations F.300 and T.101)"},
    {0x35, "Telex service (Recommendation F.60)"},
    {0x38, "Message Handling Systems (MHS) (Recommendation X.400 series)"},
    {0x41, "OSI application (Recommendation X.200 series)"},
    {0x5E, "Not available for assignment"},
    {0x5F, "Not available for assignment"},
    {0x7F, "Reserved"},
};
