/* The management adapter KOVAMGMT, through which virtual adapters are created at run time. */
#pragma once

#include "kova_adapter.h"
#include "vorn_man.h"

#define KOVA_MGMT_ADAPTER_NR 1004
#define KOVA_MIF_VERSION 0x115

extern vorn_q_header vorn_kova_adapter_q;
extern vorn_u32 vorn_kova_adapters;
extern vorn_u32 vorn_kova_next_available_logical_adapter_nr;
extern char vorn_kova_name_to_use[KOVA_MEMBER_NAME_LENGTH + 1];
/* Number of the adapter made by the latest Create, or 0 if that failed or none was made. */
extern vorn_u32 vorn_kova_mngt_status;

int vorn_kova_mgnt_init(void);
void vorn_kova_mgnt_finit(void);
/* Both checks return 0 when the value can be used and -1 when it cannot. */
int check_logical_adapter_nr(vorn_u32 number);
int check_provided_adapter_name(void);
void update_next_available_adapter_nr(void);
/* Writes no closing zero; the caller places it at the returned length. */
int vorn_itoa(vorn_u32 value, int base, char* buffer);
void* create_adapter(void* value, man_ctxt* context, int op, void* user);
