// The core driver's control channel "Vorns": a SOCK_SEQPACKET socket. Each message is one
// 24-byte command {adapter, command, parameter 2..5} (32-bit words, host order) with any data
// behind it; the host answers with exactly the command's answer (card type, serial and state:
// 4 bytes; PCI words: 36; card log block: 144; hardware information: 60; DMA entry: 12; RAM
// read: the bytes asked for) and sends nothing for commands without an answer. A command for an
// adapter number no card has, or one the card refuses, closes the connection. The host answers
// every command before it reads the next, so a program reads its answer right after writing; a
// program that leaves its answers unread is disconnected once they pass its outbox's bound.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_control_channel(const DeviceFolder& folder);

}  // namespace vsim
