/* Fax statistics: counts by speed class and by class 2 hang-up code. */
#pragma once

#include "vorn_types.h"

#define FAX_SPEED_CLASSES 15
#define FAX_FHNG_CODES 120

struct vorn_fax_statistics_record {
  vorn_u32 speed[FAX_SPEED_CLASSES];
  vorn_u32 fhng[FAX_FHNG_CODES];
  vorn_u32 other;
  vorn_u32 total;
};

extern vorn_fax_statistics_record vorn_fax_statistics;

void vorn_update_fax_speed_statistics(vorn_u32 speed, vorn_u32 hangup_code);
void vorn_clear_fax_speed_statistics(void);
/* speed -1: the total. */
vorn_u32 vorn_get_fax_speed_statistics_total(int speed);
vorn_u32 vorn_get_fax_speed_statistics_percent(int speed);
/* code 0xFFFF or >= 120: the other codes. */
vorn_u32 vorn_fax_get_fax_cls2_err_statistics_total(vorn_u32 code);
vorn_u32 vorn_fax_get_fax_cls2_err_statistics_percent(vorn_u32 code);
