// The text commands of the exchange's control socket.
#pragma once
#include <string>

#include "capi_switch.h"

namespace vorn_capi {
// Applies one command line to the switch; the reply starts with "ok" or "error".
std::string capi_exchange_command(capi_switch& core, const std::string& line);
}  // namespace vorn_capi
