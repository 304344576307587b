#include "line.h"

#include <algorithm>

namespace vsim::line {

isdn_line::isdn_line() = default;
isdn_line::~isdn_line() = default;

void isdn_line::add_observer(line_observer* observer) { observers_.push_back(observer); }

void isdn_line::remove_observer(line_observer* observer) { std::erase(observers_, observer); }

bool isdn_line::clear_call(int, int, uint8_t) { return false; }

}  // namespace vsim::line
