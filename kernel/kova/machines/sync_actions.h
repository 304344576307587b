#pragma once

#include "kova_adapter.h"

/* Answers the current KOVA_SYNC; the state stays. */
int sync_ack_current_message(vorn_u32 message, vorn_kova_adapter* adapter);
