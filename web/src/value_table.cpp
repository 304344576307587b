// The value classes of vorn_httpd, chosen by the TYPE text of a VALUE block.
#include "trace_values.h"
#include "value_config.h"
#include "value_management.h"
#include "value_table.h"

const vornValueClass vornValueClasses[] = {
    {"VIEWTRACE", [](const vornValueBlock& b) -> vornValue* { return new vornValueViewTrace(b.cfg, b.name, b.path); }},
    {"DSS1", [](const vornValueBlock& b) -> vornValue* { return new vornValueDSS1(b.cfg, b.name); }},
    {"ANALYSIS",
     [](const vornValueBlock& b) -> vornValue* { return new vornValueAnalysis(b.cfg, b.name, b.path, b.defaultText); }},
    {"MANAGEMENT", vorn_create_management_value},
    {"UINT", vorn_create_uint_value},
    {"STRING", vorn_create_string_value},
    {nullptr, nullptr},
};
