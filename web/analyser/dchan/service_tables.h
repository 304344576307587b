/* Value tables of the bearer capability and the layer compatibility elements. */
#pragma once

#include "dchan/value_table.h"

/* The extern is what lets the arrays be shared, since a const array at namespace scope is
   otherwise local to its source file. The bounds are part of the type: users can take the row
   count from it, and a bound that differs from the one in service_tables.cpp does not compile
   there. */
extern const _TInf_Value_tag IF_Information_Transfer_Capability[6];
extern const _TInf_Value_tag IF_Information_Transfer_Rate[6];
extern const _TInf_Value_tag IF_Transfer_Mode[2];
/* Tables of one row stay arrays so that they pass as pointer and count like the longer ones. */
extern const _TInf_Value_tag IF_Establishment[1];
extern const _TInf_Value_tag IF_Configuration[1];
extern const _TInf_Value_tag IF_Structure[4];
extern const _TInf_Value_tag IF_Symmetry[1];
extern const _TInf_Value_tag IF_User_Information_Layer_1_Protocol[9];
extern const _TInf_Value_tag IF_Layer_Identificator[3];
/* The bound counts rows, not codes: 27 rows, though the highest code is 0x1F, or 31. */
extern const _TInf_Value_tag IF_User_Rate[27];
extern const _TInf_Value_tag IF_Negotiation[2];
extern const _TInf_Value_tag IF_Synchronous_Asynchronous[2];
extern const _TInf_Value_tag IF_Flow_Control_On_Reception_Rx[2];
extern const _TInf_Value_tag IF_Flow_Control_On_Transmission_Tx[2];
extern const _TInf_Value_tag IF_NIC_On_Reception_Rx[2];
extern const _TInf_Value_tag IF_NIC_On_Transmission_Tx[2];
extern const _TInf_Value_tag IF_Intermediate_Rate[4];
extern const _TInf_Value_tag IF_In_Out_Band_Negotiation[2];
extern const _TInf_Value_tag IF_Assignor_Assignee[2];
extern const _TInf_Value_tag IF_Logical_Link_Identifier_Negotiation[2];
extern const _TInf_Value_tag IF_Mode_Of_Operation[2];
extern const _TInf_Value_tag IF_Multiple_Frame_Establishment_Support_In_Data_Link[2];
extern const _TInf_Value_tag IF_Rate_Adaption_Header_No_Header[2];
extern const _TInf_Value_tag IF_Parity_Information[5];
extern const _TInf_Value_tag IF_Number_Of_Data_Bits_Excluding_Parity_Bit_If_Present[4];
extern const _TInf_Value_tag IF_Number_Of_Stop_Bits[4];
extern const _TInf_Value_tag IF_Modem_Type[14];
extern const _TInf_Value_tag IF_Duplex_Mode[2];
extern const _TInf_Value_tag IF_User_Information_Layer_2_Protocol[10];
extern const _TInf_Value_tag IF_User_Information_Layer_3_Protocol[6];
extern const _TInf_Value_tag IF_LLC_Negotiation_Indicator[2];
extern const _TInf_Value_tag IF_HLC_Presentation_Method_Of_Protocol_Profile[1];
extern const _TInf_Value_tag IF_HLC_Interpretation[1];
/* Thirteen rows for codes that reach 0x7F, so the bound is no limit for the field's value. */
extern const _TInf_Value_tag IF_HLC_Extended_High_Layer_Characteristics_Identification[13];
