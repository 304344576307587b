/* The driver-wide values that discovery, the parameters and the configuration set. */
#include <string.h>

#include "tty_module.h"

int Channel_Count;
int Adapter_Count;
int vorn_kova_adapter_detected;
int initialised;
// Stays at 255 unless the load parameter lies in 1 to 255; init_module divides by it, so it must
// never be 0.
int minors_per_major = 255;
vorn_u32 global_options;
char vorn_tty_init_prm[64];
vorn_u8 ports_unavailable_cause;
vorn_u32 vorns_tty_wait_sig_disc;
int vorn_tty_use_count;

vorn_adapter_descriptor flat_descriptor[VORN_TTY_MAX_DESCRIPTORS];
vorn_u16 flat_descriptor_length;

// The length is in bytes on entry but in descriptors on return; room that is left over stays
// zeroed.
void vorn_os_didd_read(vorn_adapter_descriptor* buffer, int* length) {
  int room = *length / (int)sizeof(vorn_adapter_descriptor);
  memset(buffer, 0, *length);
  int n = room < flat_descriptor_length ? room : flat_descriptor_length;
  memcpy(buffer, flat_descriptor, n * sizeof(vorn_adapter_descriptor));
  *length = n;
}
