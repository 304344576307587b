/* Tick fan-out, application hooks, exception records, the status dump, cut-off of clients and
 * members, text traces and configuration values. */
#pragma once

#include "kova_adapter.h"

void vorn_kova_dpc_process_to(vorn_kova_adapter* adapter);
void vorn_kova_process_application_callback(vorn_kova_adapter* adapter);

#define KOVA_CORE_FILE "../kova_main"
/* The sites core exceptions are recorded with, as the field knows them. */
#define KOVA_SITE_UNKNOWN_ID_TYPE 1074
#define KOVA_SITE_WIDE_ID_NOT_ALLOCATED 1127
#define KOVA_SITE_OUT_OF_WIDE_IDS 2748
#define KOVA_SITE_ANSWER 1788          /* an answer the slot cannot take */
#define KOVA_SITE_PRIORITY_ANSWER 1806 /* a priority answer outside the dispatch */
void vorn_kova_set_exception(vorn_kova_adapter* adapter, const char* file, const char* message, vorn_i32 line,
                             const char* note, const void* originator);
void vorn_kova_save_exception(vorn_kova_adapter* adapter, const char* kind, const char* last_state,
                              const char* prev_state, const char* last_message, const char* prev_message,
                              const void* ident, vorn_i32 line);

void vorn_kova_view_status(vorn_kova_adapter* adapter);
struct vorn_kova_xdi_entity;
void vorn_kova_dump_xdi_entity(vorn_kova_xdi_entity* object);
struct vorn_kova_usr_entity;
void vorn_kova_dump_usr_entity(vorn_kova_usr_entity* user);
void vorn_kova_explunge_user(vorn_kova_adapter* adapter);
void vorn_kova_explunge_xdi(vorn_kova_adapter* adapter);

void __kova_xlog_request(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 request, const char* kind,
                         const void* record);
void __kova_xlog_rc_event(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 rc, const char* kind,
                          const void* record);
void __kova_xlog_ind(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 indication, const char* kind,
                     const void* record, int phase);
/* The request and return-code traces of a client block. */
void vorn_kova_trace_request(vorn_kova_adapter* adapter, const vorn_entity* e, const char* kind);
void vorn_kova_trace_rc(vorn_kova_adapter* adapter, const vorn_entity* e, const char* kind);
/* Gives a client its return code: complete 0xFF, the trace, the callback. */
void vorn_kova_deliver_rc(vorn_kova_adapter* adapter, vorn_entity* e, vorn_u8 rc, const char* kind);

enum vorn_kova_cfg_type {
  KOVA_CFG_TYPE_1 = 1,
};
void vorn_kova_retrieve_cfg_value(vorn_kova_adapter* adapter, const char* path, int type, unsigned long size,
                                  void* destination);

/* The cut-off block whose callback goes nowhere. */
extern vorn_entity dummy_entity;
