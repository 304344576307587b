// The core driver's user-mode IDI channel "VornsIDI": a SOCK_SEQPACKET socket through which a
// program talks to one adapter's request interface, one message per write and per read.
//
//   bind:      the client's first message is the adapter number (int32), optionally followed by
//              the entity type (u32: 0x00 signalling, 0x20 network, 0xE0 management, the
//              default); the host answers one int32, 0 when an adapter has that logical number,
//              -1 (and closes) when none does or the type is none of these.
//   features:  {1, 0, 0, 0} (4 x u32) -> {u32 1, 144-byte block: u32 channels at 8, u32 serial
//              at 12, the name from 16}
//   request:   {u32 0x10000002, u32 request code, u32 channel, u32 data length} + data; the
//              channel word of an ASSIGN may instead choose the entity type as 0x100 + type.
//              Request code 0 (or above 0xFF) is refused with return code 2.
//   answers:   return code {u32 3, u32 rc, u32 channel, u32 the entity's id while assigned, else 0}
//              (a network ASSIGN names its signalling entity by that id);
//              indication {u32 2, u32 code, u32 channel, u32 length, zeros to 152} + data.
// A return code reaches the client before the indications its request caused. Requests sent
// while one is outstanding wait for its return code. A malformed message is answered with
// return code 2 (WRONG_COMMAND). When a client closes with its entity still assigned, the host
// removes it once no request of it is outstanding. What a client leaves unread, and the requests
// waiting behind its outstanding one, are bounded (message_queue.h): past either bound the host
// disconnects the client as if it had closed.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_idi_channel(const DeviceFolder& folder);

}  // namespace vsim
