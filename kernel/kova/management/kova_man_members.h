/*
 * Declares the calls that offer a card as a member, or disable a member, by number or name.
 */
#pragma once

#include "kova_adapter.h"

void vorn_kova_insert_xdi_adapter(vorn_kova_adapter* adapter, vorn_u32 number);
void vorn_kova_insert_xdi_adapter_by_name(vorn_kova_adapter* adapter, const char* name);
void vorn_kova_mgnt_remove_xdi_adapter(vorn_kova_adapter* adapter, vorn_i32 number, const char* name);
