// Failures of the analyser carry this unit path.
#pragma once
#include "vorn_exception.h"

inline constexpr const char* analyser_unit = "analyser/analyser";

#define TAP_THROW(type, error, text) VORN_THROW(analyser_unit, (type), (error), (text))

// The doubled capacity of an array, refused (Array Index Overflow, naming what) beyond limit.
int next_capacity(int capacity, int limit, const char* what);
