/*
 * Declares the action with which the Sync machine acknowledges messages.
 */
#pragma once

#include "kova_adapter.h"

void sync_ack_current_message(vorn_u32 message, vorn_kova_adapter* adapter);
