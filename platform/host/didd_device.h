// The core driver's configuration device "VornsDIDD": a SOCK_SEQPACKET socket. On connection
// the host hands the program, as the descriptor of a one-byte message (SCM_RIGHTS), the end of
// a socket pair on which every configuration record is already queued, one text record a
// message ("kind=K name=N instance=I path=P type=T value=XX ..."). The program's open seam puts
// that descriptor in place of its connection; then each request word 2 it writes is taken, and a
// poll finds a record ready exactly while records are left.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_didd_device(const DeviceFolder& folder);

}  // namespace vsim
