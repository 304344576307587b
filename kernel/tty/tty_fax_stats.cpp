/*
 * Tallies each fax in the total, in one speed class and in one hang-up code, so that both kinds of
 * share can be taken against the same total. Update and queries find their counter through the
 * same two mapping helpers.
 */
#include <string.h>

#include "sys.h"
#include "tty_fax_stats.h"

vorn_fax_statistics_record vorn_fax_statistics;

// Classes are 2400 wide and the top one is open-ended: 9600 gives 4, 33600 gives 14 and so does
// anything faster.
static int speed_class(vorn_u32 speed) {
  vorn_u32 c = speed / 2400;
  return c > FAX_SPEED_CLASSES - 1 ? FAX_SPEED_CLASSES - 1 : (int)c;
}

static vorn_u32* fhng_counter(vorn_u32 code) {
  return code < FAX_FHNG_CODES ? &vorn_fax_statistics.fhng[code] : &vorn_fax_statistics.other;
}

static vorn_u32 share(vorn_u32 count) {
  // The product is widened because count * 100 passes 32 bits from 42949673 on. The division
  // rounds down, and an empty total gives 0 instead of a division by zero.
  return vorn_fax_statistics.total ? (vorn_u32)((unsigned long long)count * 100 / vorn_fax_statistics.total) : 0;
}

void vorn_update_fax_speed_statistics(vorn_u32 speed, vorn_u32 hangup_code) {
  vorn_fax_statistics.total++;
  vorn_fax_statistics.speed[speed_class(speed)]++;
  (*fhng_counter(hangup_code))++;
}

void vorn_clear_fax_speed_statistics(void) {
  unsigned long saved = quarn_splimp();
  memset(&vorn_fax_statistics, 0, sizeof(vorn_fax_statistics));
  quarn_splx(saved);
}

vorn_u32 vorn_get_fax_speed_statistics_total(int speed) {
  return speed < 0 ? vorn_fax_statistics.total : vorn_fax_statistics.speed[speed_class((vorn_u32)speed)];
}

vorn_u32 vorn_get_fax_speed_statistics_percent(int speed) {
  return share(vorn_fax_statistics.speed[speed_class((vorn_u32)speed)]);
}

vorn_u32 vorn_fax_get_fax_cls2_err_statistics_total(vorn_u32 code) { return *fhng_counter(code); }

vorn_u32 vorn_fax_get_fax_cls2_err_statistics_percent(vorn_u32 code) { return share(*fhng_counter(code)); }
