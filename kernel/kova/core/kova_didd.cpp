/* The module's link to the driver directory. */
#include "vorn_card_client.h"
#include "kova_didd.h"

#include <string.h>

#include "kova_member.h"
#include "kova_slots.h"
#include "vorn_dbg.h"
#include "vorn_dbg_entry.h"

vorn_adapter_descriptor MAdapter;
void* notify_handle;

void vorn_os_read_descriptor_array(vorn_adapter_descriptor* buffer, int size) { VORN_DIDD_Read(buffer, size); }

// Reports failure for each request, which makes it the last, unsuccessful step of
// vorn_kova_retrieve_cfg_value.
int vorn_kova_read_cfg_value(void*) { return -1; }

void start_dbg(void) {
  DbgRegister("KOVA", KOVA_RELEASE, 0x117);
  DBG_LOG(("VORN KOVA BUILD (%s-%s-%s)\n", KOVA_RELEASE, __DATE__, __TIME__));
}

static void attach_maint(const vorn_adapter_descriptor* d) {
  MAdapter = *d;
  // Set before start_dbg, so that its build message already goes to the new debug channel.
  dprintf = (vorn_dprintf_fn)d->request;
  start_dbg();
}

static void detach_maint(void) {
  // Deregisters while the channel is still in place; afterwards no_printf keeps dprintf callable.
  DbgDeregister();
  memset(&MAdapter, 0, sizeof(MAdapter));
  dprintf = no_printf;
}

int connect_didd(void) {
  vorn_adapter_descriptor directory[VORN_DIDD_ENTRIES];
  vorn_os_read_descriptor_array(directory, sizeof(directory));
  return vorn_didd_connect(directory, VORN_DIDD_ENTRIES, didd_callback, attach_maint, &notify_handle);
}

void disconnect_didd(void) { vorn_didd_disconnect(&notify_handle); }

/* A load that fails undoes the debug registration it may have made on the way. */
void vorn_kova_disconnect_dbg(void) {
  // attach_maint fills MAdapter and detach_maint zeroes it, so a set request pointer marks a live
  // registration and a second call does nothing.
  if (MAdapter.request)
    detach_maint();
}

int didd_callback(void*, vorn_adapter_descriptor* d, int removal) {
  if (d->type == IDI_DIMAINT) {
    if (removal)
      detach_maint();
    else
      attach_maint(d);
  }
  // Only descriptors with channels, an adapter type, features and a request function count as
  // cards; other notifications are ignored.
  if (d->channels && d->type <= IDI_ADAPTER_LAST && d->features && d->request) {
    if (removal)
      del_card_from_kova_adapter(d);
    else
      add_card_to_kova_adapter(d);
  }
  return 0;
}

void add_card_to_kova_adapter(const vorn_adapter_descriptor* d) {
  // The module's own virtual adapters appear in the directory too, and without this test one could
  // become a member of another.
  if (!vorn_kova_is_member_candidate(d) || vorn_kova_is_own_request(d->request))
    return;
  vorn_u32 serial = vorn_card_get_serial(d->request);
  vorn_u32 number = vorn_card_get_logical_nr(d->request, nullptr, nullptr);
  // A card that reports logical number 0 is not offered to the adapters.
  if (!number)
    return;
  // The card is offered to each virtual adapter in use, so it can be a member of several.
  for (int i = 0; i < KOVA_MAX_ADAPTERS; i++)
    if (requests[i].in_use && requests[i].adapter)
      vorn_kova_add_xdi_adapter(requests[i].adapter, d, serial, number);
}

// Members are looked up by request function alone, so the card is not asked for its serial or
// number while it is being removed.
void del_card_from_kova_adapter(const vorn_adapter_descriptor* d) {
  if (vorn_kova_is_own_request(d->request))
    return;
  for (int i = 0; i < KOVA_MAX_ADAPTERS; i++)
    if (requests[i].in_use && requests[i].adapter)
      vorn_kova_remove_xdi_adapter(requests[i].adapter, d->request);
}
