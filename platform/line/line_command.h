// The far end's text commands, one line each, answered "ok ..." or "error ...": what the host's
// DIR/line.ctl takes and what tests script.
#pragma once

#include <functional>
#include <string>

#include "line.h"

namespace vsim::line {

// Makes a card go silent or speak again; false when there is no such card.
using silence_fn = std::function<bool(int card, bool silent)>;

std::string line_command(isdn_line& line, const std::string& text, const silence_fn& silence = {});

}  // namespace vsim::line
