#include "listen_actions.h"

#include "kova_adapter.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

int lstn_ignore(vorn_u32, vorn_kova_adapter*) { return KOVA_GO_ON; }

static int is_listener(const void*, vorn_q_link* link) { return ((vorn_kova_xdi_entity*)link)->listen_active ? 0 : 1; }

/* Listeners are created by the Listen machine's pool, which is not built yet; a listener found
 * here is reported rather than left running unnoticed. */
void vorn_kova_shutdown_adapter_listeners(vorn_kova_xdi_adapter* member) {
  vorn_q_link* listener = vorn_q_find(&member->call_objects, nullptr, is_listener);
  if (listener)
    DBG_ERR(("KOVA(%d) listener [%p] of XDI(%d) not shut down", (int)member->adapter->logical_number,
             (void*)listener, (int)member->logical_number));
}
