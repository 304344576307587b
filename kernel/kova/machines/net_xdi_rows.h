/* The row sets of NetXdi, one file each. */
#pragma once

#include "net_xdi.h"

extern const NetXdi_rows net_xdi_data; /* traffic of the assigned states */
extern const NetXdi_rows net_xdi_owner_change; /* redirect and hold: the connections go to a new owner */
