// The core driver's configuration device "VornsDIDD": a SOCK_SEQPACKET socket. On connection
// the host hands the program, as the descriptor of a one-byte message (SCM_RIGHTS), its end of a
// socket pair, then serves it the configuration records of that moment one text record a message
// ("kind=K name=N instance=I path=P type=T value=XX ..."): a few ahead, then one for each request
// word 2 it writes, so that a poll finds a record ready exactly while records are left. The
// program's open seam puts that descriptor in place of its connection. What is kept for it (the
// records not yet sent) goes when it closes that descriptor.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_didd_device(const DeviceFolder& folder);

}  // namespace vsim
