// A large card trace of D-channel lines as the trace tool writes them, with other trace lines
// in between, made from a fixed seed so that every run decodes the same text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> GenerateTrace(std::size_t lines, unsigned seed);
