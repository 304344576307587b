// The control channel's transport, shared by its operations.
#pragma once
#include "vorns_control.h"

// Sends a command (with length - 24 bytes of data behind it); 0 when all of it was taken.
int vorns_send(int fd, const void* message, int length);
// Receives one answer into room bytes; 0 when it is exactly size bytes.
int vorns_receive(int fd, void* buffer, int room, int size);
// A zeroed command for adapter.
vorns_command vorns_make_command(int adapter, uint32_t code, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                                 uint32_t p5 = 0);
// Sends command and reads a 4-byte answer into word; 0 or -1.
int vorns_ask_word(int fd, int adapter, uint32_t code, int32_t* word);
