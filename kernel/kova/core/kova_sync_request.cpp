/* Synchronous requests to a virtual adapter, answered at once in the caller's context. */
#include <string.h>

#include "kova_adapter.h"
#include "vorn_dbg.h"

// Answers information requests about a virtual adapter by writing the result into the very block
// that carried the request. The dispatch takes the request code from the entity's Rc field, views
// the same memory as a vorn_sync_req and fills the part for that code from the adapter record or
// from constants. The two answers that depend on a length given by the caller have helpers of
// their own. Nothing is queued and no callback is invoked, so the answer is in place on return.
#define KOVA_EXTENDED_FEATURES 0xBF
#define KOVA_CAPI_RECORD_LENGTH 8

/* The room a synchronous request block gives behind its first four bytes. */
#define KOVA_SYNC_ROOM_FROM_4 (sizeof(vorn_sync_req) - 4)

static void get_extended_features(vorn_kova_adapter* adapter, vorn_sync_req* req) {
  // Bit 31 of the caller's length is dropped, so 0x80000004 becomes 4: four bytes are cleared and
  // the first gets the feature byte. A zero length or a null buffer is answered with the invalid
  // mark in buffer_length instead.
  vorn_u32 length = req->GetExtendedFeatures.buffer_length & 0x7FFFFFFF;
  req->GetExtendedFeatures.buffer_length = length;
  if (length && req->GetExtendedFeatures.buffer) {
    memset(req->GetExtendedFeatures.buffer, 0, length);
    req->GetExtendedFeatures.buffer[0] = KOVA_EXTENDED_FEATURES;
  } else {
    req->GetExtendedFeatures.buffer_length = VORN_EXTENDED_FEATURES_INVALID;
  }
  DBG_PRV1(("KOVA(%d) GET_EXTENDED_FEATURES", (int)adapter->logical_number));
}

/* The parameter record {u32 length; u8 0; u8 1; u16 0}: the caller's length decides how much of
 * it is written, but nothing goes beyond the request block. */
static void get_capi_parameters(vorn_kova_adapter* adapter, vorn_sync_req* req) {
  // Read before the writes below, which go into the same block. Asked for 6, the record is cut
  // after its 1 byte and says length 6; asked for 20, all eight bytes are written with length 8
  // and zeros follow.
  vorn_u32 asked = req->GetCapiParameters.length;
  vorn_u32 length = asked < KOVA_CAPI_RECORD_LENGTH ? asked : KOVA_CAPI_RECORD_LENGTH;
  vorn_u8 record[KOVA_CAPI_RECORD_LENGTH] = {0, 0, 0, 0, 0, 1, 0, 0};
  memcpy(record, &length, sizeof(length));
  vorn_u8* area = (vorn_u8*)req + 4;
  memset(area, 0, asked < KOVA_SYNC_ROOM_FROM_4 ? asked : KOVA_SYNC_ROOM_FROM_4);
  memcpy(area, record, length);
  DBG_PRV1(("KOVA(%d) GET_CAPI_PARAMETERS(%d:%d)", (int)adapter->logical_number, record[4], record[5]));
}

void vorn_kova_process_synchronous_request(vorn_kova_adapter* adapter, vorn_entity* e) {
  vorn_sync_req* req = (vorn_sync_req*)e;
  int number = (int)adapter->logical_number;
  switch (e->Rc) {
    case IDI_SYNC_REQ_GET_NAME:
      strcpy(req->GetName.name, adapter->name);
      DBG_PRV1(("KOVA(%d) GET_NAME=<%s>", number, adapter->name));
      break;
    case IDI_SYNC_REQ_GET_SERIAL:
      req->GetSerial.serial = adapter->serial;
      DBG_PRV1(("KOVA(%d) GET_SERIAL=%d", number, (int)adapter->serial));
      break;
    case IDI_SYNC_REQ_GET_FEATURES:
      // Bit 1 is withheld from the caller: features 0x0013 are reported as 0x0011. The cast keeps
      // the low 16 bits.
      req->GetFeatures.features = (vorn_u16)(adapter->features & ~0x0002u);
      DBG_PRV1(("KOVA(%d) GET_FEATURES=%04x", number, req->GetFeatures.features));
      break;
    case IDI_SYNC_REQ_GET_CARDTYPE:
      req->GetCardType.cardtype = KOVA_CARD_TYPE;
      DBG_PRV1(("KOVA(%d) GET_CARDTYPE=%d", number, KOVA_CARD_TYPE));
      break;
    case IDI_SYNC_REQ_GET_EXTENDED_FEATURES:
      get_extended_features(adapter, req);
      break;
    case IDI_SYNC_REQ_GET_SDRAM_BAR:
      req->GetSdramBar.bar = 0;
      DBG_PRV1(("KOVA(%d) GET_SDRAM_BAR", number));
      break;
    case IDI_SYNC_REQ_GET_CAPI_PARAMETERS:
      get_capi_parameters(adapter, req);
      break;
    case IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR:
      req->GetLogicalAdapterNr.logical_adapter_number = adapter->logical_number;
      req->GetLogicalAdapterNr.controller = 0;
      req->GetLogicalAdapterNr.total_controllers = 1;
      DBG_PRV1(("KOVA(%d) GET_LOGICAL_ADAPTER_NR", number));
      break;
    // An unknown code changes nothing in the block.
    default:
      break;
  }
}
