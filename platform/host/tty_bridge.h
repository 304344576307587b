// The tty bridge: every tty device a module registers is offered as a pseudo-terminal under the
// host's device folder, named after its tty driver and minor ("Vorntty01"), so that terminal
// programs can open it.
//
// A terminal that opens the entry opens the device in the kernel (never before: the device stays
// closed until then, so its first open is the user's) and finds the port's own termios there;
// from then on the driver follows the terminal's termios. When the last terminal closes the entry,
// or the driver hangs the device up (a carrier loss without CLOCAL, which hangs the terminal up
// too), the device is closed and the entry moves in one step to a new pseudo-terminal, so that
// nothing of the session reaches the next one; the old one is closed only after that, a second
// later unless hung up, and a program that opened it meanwhile gets the port.
//
// Bytes the terminal writes go to the driver's write operation in pieces of up to 2048 bytes,
// each ending after a CR while the carrier is off (commands). What the driver hands to the line
// discipline goes back to the terminal. Of the modem lines only what termios can say passes: B0
// (DTR and RTS dropped) and CLOCAL.
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_tty_bridge(const DeviceFolder& folder);

}  // namespace vsim
