/* Text traces of requests, return codes and indications, and the delivery of return codes. */
#include "kova_diag.h"
#include "vorn_dbg.h"

// Writes a log line for a request, return code or indication, and hands return codes to the
// entity's callback. vorn_kova_trace_request and vorn_kova_trace_rc test the XLOG bit before
// gathering the entity's fields; the __kova_xlog functions then apply this check, which wants both
// the XLOG and the LOG bit. A kind beginning with N gets the channel in its line, other kinds do
// not. The record pointer is printed as an address and not followed.
static int traced(void) {
  return (myDriverDebugHandle.mask & DBG_MASK_XLOG) && (myDriverDebugHandle.mask & DBG_MASK_LOG);
}

void __kova_xlog_request(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 request, const char* kind,
                         const void* record) {
  if (!traced())
    return;
  if (kind[0] == 'N')
    DBG_LOG(("KOVA(%d) %s-Req=%02x Id:%04x Ch:%04x [%p]", (int)number, kind, request, id, channel, record));
  else
    DBG_LOG(("KOVA(%d) %s-Req=%02x Id:%04x [%p]", (int)number, kind, request, id, record));
}

void __kova_xlog_rc_event(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 rc, const char* kind,
                          const void* record) {
  if (!traced())
    return;
  if (kind[0] == 'N')
    DBG_LOG(("KOVA(%d) %s-Rc=%02x Id:%04x Ch:%04x [%p]", (int)number, kind, rc, id, channel, record));
  else
    DBG_LOG(("KOVA(%d) %s-Rc=%02x Id:%04x [%p]", (int)number, kind, rc, id, record));
}

void __kova_xlog_ind(vorn_u32 number, vorn_u16 id, vorn_u16 channel, vorn_u8 indication, const char* kind,
                     const void* record, int phase) {
  if (!traced())
    return;
  if (kind[0] == 'N')
    DBG_LOG(("KOVA(%d) %s-Ind=%02x Id:%04x Ch:%04x (%d) [%p]", (int)number, kind, indication, id, channel, phase,
             record));
  else
    DBG_LOG(("KOVA(%d) %s-Ind=%02x Id:%04x (%d) [%p]", (int)number, kind, indication, id, phase, record));
}

void vorn_kova_trace_request(vorn_kova_adapter* adapter, const vorn_entity* e, const char* kind) {
  if (myDriverDebugHandle.mask & DBG_MASK_XLOG)
    __kova_xlog_request(adapter->logical_number, vorn_entity_id(e), vorn_entity_req_ch(e), e->Req, kind, e);
}

// An entity whose Id is WIDE_ID has its channel taken from wide_rc_ch, the others from RcCh.
void vorn_kova_trace_rc(vorn_kova_adapter* adapter, const vorn_entity* e, const char* kind) {
  if (myDriverDebugHandle.mask & DBG_MASK_XLOG)
    __kova_xlog_rc_event(adapter->logical_number, vorn_entity_id(e),
                         e->Id == WIDE_ID ? e->wide_rc_ch : e->RcCh, e->Rc, kind, e);
}

// Rc is stored before the trace, which prints it from the entity. The callback runs last, so
// nothing here touches the entity once its owner has been told; without a callback the code simply
// stays in the entity.
void vorn_kova_deliver_rc(vorn_kova_adapter* adapter, vorn_entity* e, vorn_u8 rc, const char* kind) {
  e->Rc = rc;
  e->complete = COMPLETE_RC;
  vorn_kova_trace_rc(adapter, e, kind);
  if (e->callback)
    e->callback(e);
}
