// The far end of the simulated line, steered at DIR/line.ctl: a SOCK_SEQPACKET socket, one
// command of text per message, answered with one message "ok ..." or "error ...":
//   call CALLING|- CALLED [speech|data]   -> "ok CALL": a call from outside to a card's number
//   answer NUMBER on|off                  the far end answers calls to a number no card owns
//   send CALL HEX / receive CALL          B-channel data of a far-end call ("ok HEX")
//   clear CALL [CAUSE]                    the far end hangs up (cause 16 by default)
//   clear-channel CARD CHANNEL [CAUSE]    clears whatever call is on a card's channel
//   fault NUMBER busy|no-answer|cause N|none   calls to the number fail so
//   silent CARD on|off                    the card takes requests and never answers
//   status                                "ok N calls; call ID STATE CALLING -> CALLED ENDS;..."
#pragma once

#include "device_service.h"

namespace vsim {

std::unique_ptr<DeviceService> start_line_control(const DeviceFolder& folder);

}  // namespace vsim
