/*
 * Holds the one definition of the process-wide settings, with the values they have at start.
 */
#include "plimo2.h"
#include "transfer.h"

uint16_t returncode = 0;
uint8_t capi[PROFILE_SIZE];
uint8_t Controller = 1;
uint8_t CIP_Value = 2;
int vorn_copy_selected_protocol = 0;
int rate = 0;
int writecapiinfo = 0;
uint16_t packet_size = 128;
uint16_t max_data_buffers = 7;
int buffer_size = TRANSFER_BUFFER;
int security_enabled = 0;
