// The tty bridge: every tty device a module registers is offered as a pseudo-terminal under the
// host's device folder, named after its tty driver and minor ("Vorntty01"), so that terminal
// programs can open it.
//
// A terminal that opens the entry opens the device in the kernel (never before: the device stays
// closed until then, so its first open is the user's); when the last terminal closes
// it, the device is closed. Bytes the terminal writes go to the driver's write operation in the
// pieces a serial line would deliver: each ends at a CR or after 2048 bytes. What the driver hands
// to the line discipline goes back to the terminal. Of the modem lines only what termios can say
// passes: B0 (DTR and RTS dropped) and CLOCAL.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_tty_bridge(const DeviceFolder& folder);

}  // namespace vsim
