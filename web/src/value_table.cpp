// The value classes of vorn_httpd, chosen by the TYPE text of a VALUE block.
#include "call_log_values.h"
#include "trace_control_values.h"
#include "trace_values.h"
#include "value_adapters.h"
#include "value_config.h"
#include "value_files.h"
#include "value_line_monitor.h"
#include "value_management.h"
#include "value_report.h"
#include "value_scripts.h"
#include "value_table.h"

// Maps the TYPE text of a VALUE block to the function that creates its value object. Each row
// takes the parsed block and hands back a vornValue pointer; the lambdas state that return type so
// that they have the same signature as the vorn_create functions beside them. A lambda also shows
// which parts of the block its class uses: DSS1 takes cfg and name alone, while STATISTICS takes
// path and defaultText as well. The null row marks the end, so a new type belongs above it.
const vornValueClass vornValueClasses[] = {
    {"VIEWTRACE", [](const vornValueBlock& b) -> vornValue* { return new vornValueViewTrace(b.cfg, b.name, b.path); }},
    {"TRACE", vorn_create_trace_value},
    {"VORNTRACEDRIVERS", vorn_create_trace_drivers_value},
    {"DSS1", [](const vornValueBlock& b) -> vornValue* { return new vornValueDSS1(b.cfg, b.name); }},
    {"ANALYSIS",
     [](const vornValueBlock& b) -> vornValue* { return new vornValueAnalysis(b.cfg, b.name, b.path, b.defaultText); }},
    {"CALLOG", [](const vornValueBlock& b) -> vornValue* { return new vornValueCallLog(b.cfg, b.name, b.path); }},
    {"STATISTICS",
     [](const vornValueBlock& b) -> vornValue* { return new vornValueStatistics(b.cfg, b.name, b.path, b.defaultText); }},
    {"MANAGEMENT", vorn_create_management_value},
    {"LINEMONITOR", vorn_create_line_monitor_value},
    {"UINT", vorn_create_uint_value},
    {"STRING", vorn_create_string_value},
    {"SUPPORT", vorn_create_support_value},
    {"GENERATECONFIG", vorn_create_generate_config_value},
    {"STARTUP", vorn_create_startup_value},
    {"EXEC", vorn_create_exec_value},
    {"WEBCOMMAND", vorn_create_web_command_value},
    {"ADAPTERRESTART", vorn_create_restart_value},
    {"SYSTEMUPDATE", vorn_create_system_update_value},
    {"FILEDOWNLOAD", vorn_create_file_download_value},
    {"FILECONTEXT", vorn_create_file_context_value},
    {"CHELP", vorn_create_help_value},
    {"ADAPTERLIST", vorn_create_adapter_list_value},
    {"XLOG", vorn_create_xlog_value},
    {"ADAPTERNAME", vorn_create_adapter_name_value},
    {"ADAPTERNUMBER", vorn_create_adapter_number_value},
    {"ADAPTERINTERFACETYPE", vorn_create_interface_type_value},
    {"ADAPTERINTERFACENTSUPPORT", vorn_create_nt_support_value},
    {"CARDBRI1", vorn_create_bri1_value},
    {"REPORT", vorn_create_report_value},
    {nullptr, nullptr},
};
