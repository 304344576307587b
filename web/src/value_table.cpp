// The value classes of vorn_httpd, chosen by the TYPE text of a VALUE block.
#include "value_table.h"

const vornValueClass vornValueClasses[] = {
    {nullptr, nullptr},
};
