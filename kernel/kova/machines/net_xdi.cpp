/* NetXdi's tables: until its rows are written every message but the tick is the machine's
 * exception. */
#include "net_xdi_actions.h"

#define VORN_KOVA_FSM_PREFIX "NetXdi::"

static const NetXdi_row every_state[] = {
    /*       state           message     guard        actions  next       alternative */
    KOVA_ROW(KOVA_ANY_STATE, IDI_RNR_TO, KOVA_ALWAYS, (),      KOVA_SAME, KOVA_NO_ALT),
};
static const NetXdi_rows net_xdi_every_state = KOVA_ROW_SET(every_state);

VORN_KOVA_FSM_DEFINE(NetXdi, NET_XDI_STATES, net_xdi_exception, &net_xdi_every_state)
