/*
 * Reads the IDI lock and answer limits, in seconds, from settings.
 */
#include "vorn_idi.h"
#include "vorn_settings.h"

int vorn_idi_lock_seconds() { return vorn_setting_seconds("VORN_IDI_LOCK_SECONDS", 10); }
int vorn_idi_answer_seconds() { return vorn_setting_seconds("VORN_IDI_ANSWER_SECONDS", 10); }
