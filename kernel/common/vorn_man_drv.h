/* The driver management adapter: a pseudo-adapter of type 0x80 that serves one management client
 * at a time against the driver's own variable tree. */
#pragma once

#include "vorn_man.h"
#include "vorn_xdi.h"

#define VORN_MAN_DRV_BUFFERS 8
#define VORN_MAN_DRV_BUFFER_SIZE 2152
#define VORN_MAN_DRV_SERIAL 202
#define VORN_MAN_DRV_FEATURES 0x0080

struct vorn_man_drv_buffer {
  vorn_u16 length;
  vorn_u8 data[VORN_MAN_DRV_BUFFER_SIZE];
};

enum vorn_man_drv_pending {
  MAN_DRV_IDLE = 0,
  MAN_DRV_ASSIGN = 1,
  MAN_DRV_REQUEST = 2,
  MAN_DRV_NOT_ASSIGN = 3,
};

struct vorn_man_drv {
  vorn_u32 in_use;
  vorn_u32 logical_adapter_number;
  vorn_entity* assigned;
  vorn_entity* refused;
  vorn_u32 pending;
  struct {
    vorn_u16 length;
    vorn_u8 data[MAN_REQUEST_AREA];
  } request;
  vorn_man_drv_buffer answer[VORN_MAN_DRV_BUFFERS + 1]; /* the last holds the "ind_count" element */
  vorn_u32 multi_indication;
  vorn_u32 current_buffer;
  vorn_u8 indication_code;
  vorn_u32 scratch;
  man_request decoded;
};

/* What the driver publishing the adapter supplies. */
const man_var* drv_man_get_driver_root(void);
const char* drv_man_get_driver_name(void);
void vorn_man_drv_enter_lock(const char* site);
void vorn_man_drv_leave_lock(const char* site);
int vorn_man_drv_init_worker(void (*body)(void)); /* 0 on success */
void vorn_man_drv_schedule_worker(void);           /* any context */
void vorn_man_drv_remove_worker(void);             /* returns when the worker has ended */

/* 0 started; -1 already running or the worker could not be created. */
int vorn_start_management(vorn_u32 logical_adapter_number);
/* Withdraws the adapter; the withdrawal's result, or 0 when it was not running. */
int vorn_stop_management(void);
void vorn_management_request(vorn_entity* e);
void vorn_man_drv_dpc(void);

/* Typed access to a record's value at base + offset. Reading returns the value's address
 * (numbers through `scratch`), or NULL; writing returns 0, or -1 for a type it cannot store. */
void* vorn_man_read_value_by_offset(vorn_man_drv* state, void* base, long offset, const man_var* record);
int vorn_man_write_value_by_offset(const void* source, void* base, long offset, const man_var* record);

/* The single state of the module's management adapter. */
extern vorn_man_drv vorn_man_drv_state;
