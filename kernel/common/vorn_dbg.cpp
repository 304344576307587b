/*
 * Connects a driver to the maintenance driver and routes its debug output there. Registration
 * sends a handle through dprintf, and the receiver answers by filling in callbacks; the print,
 * xlog and event functions then call these, or do nothing while they are null. One handle is
 * shared by the whole driver, and deregistering clears it, which turns the output off again.
 */
#include "vorn_dbg.h"

#include <string.h>

#include "vorn_dbg_entry.h"

vorn_dbg_handle myDriverDebugHandle;
// The print and event functions go through this pointer, while DbgRegister, DbgDeregister and
// xdi_dbg_xlog use the handle itself.
vorn_dbg_handle* pMyDriverDebugHandle = &myDriverDebugHandle;

void no_printf(const char*, ...) {}

// Starts as a function that does nothing, so a registration without a maintenance driver leaves
// the callbacks null and returns 0.
vorn_dprintf_fn dprintf = no_printf;

/* Registration request understood by the maintenance driver: the marker, then the handle. */
static const char dbg_register_marker[4] = {0x00, (char)0xFF, 0x00, 0x00};

int DbgRegisterH(vorn_dbg_handle* handle, const char* name, const char* tag, vorn_u32 mask) {
  // Ends an earlier registration and zeroes the handle. The strncpy calls below rely on this: they
  // leave the last byte alone, so it stays zero and ends the string.
  DbgDeregisterH(handle);
  handle->version = 1;
  handle->id = 0xFFFF;
  handle->mask = mask | DBG_MASK_ALWAYS;
  strncpy(handle->name, name, sizeof(handle->name) - 1);
  strncpy(handle->tag, tag, sizeof(handle->tag) - 1);

  // The marker takes the place of the format string. Its first byte is zero, so it reads as an
  // empty format, and the handle follows as the argument.
  dprintf(dbg_register_marker, handle);
  if (handle->print_callback)
    return 1;

  // An end callback without a print callback, with either old_driver word set, identifies an old
  // maintenance driver, which cannot be used for logging.
  if (handle->end_callback && (handle->old_driver_word1 || handle->old_driver_word2)) {
    dprintf("%s: Cannot log to old maint driver !", name);
    // For such a driver the real end callback lies inside the tag area. It must be copied out
    // before DbgDeregisterH, which calls it and then wipes the handle.
    memcpy(&handle->end_callback, handle->tag + VORN_DBG_OLD_END_CALLBACK_OFFSET,
           sizeof(handle->end_callback));
    DbgDeregisterH(handle);
  }
  return 0;
}

vorn_u32 DbgSetLevelH(vorn_dbg_handle* handle, vorn_u32 mask) {
  handle->mask = mask | DBG_MASK_ALWAYS;
  return handle->mask;
}

void DbgDeregisterH(vorn_dbg_handle* handle) {
  // Called while the handle is still filled in. On a zeroed handle this is skipped, so
  // deregistering twice does no harm.
  if (handle->end_callback)
    handle->end_callback(handle);
  memset(handle, 0, sizeof(*handle));
}

static void xlog(vorn_dbg_handle* handle, const char* format, va_list ap) {
  // Needs a live registration, one of the two log callbacks and the XLOG bit in the mask.
  if (!handle->end_callback || (!handle->log_callback && !handle->old_print_callback) ||
      !(handle->mask & DBG_MASK_XLOG))
    return;
  // The newer callback wins and is told the kind of entry: an empty format marks binary data. The
  // old one gets no level.
  if (handle->log_callback)
    handle->log_callback(handle->id, format[0] ? DBG_LEVEL_XLOG_TEXT : DBG_LEVEL_XLOG_BINARY, format, ap);
  else
    handle->old_print_callback(handle->id, format, ap);
}

void xdi_dbg_xlogH(vorn_dbg_handle* handle, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  xlog(handle, format, ap);
  va_end(ap);
}

int DbgRegister(const char* name, const char* tag, vorn_u32 mask) {
  return DbgRegisterH(&myDriverDebugHandle, name, tag, mask);
}
vorn_u32 DbgSetLevel(vorn_u32 mask) { return DbgSetLevelH(&myDriverDebugHandle, mask); }
void DbgDeregister(void) { DbgDeregisterH(&myDriverDebugHandle); }

void xdi_dbg_xlog(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  xlog(&myDriverDebugHandle, format, ap);
  va_end(ap);
}

// Returns the callback's result, or 0 when none is registered. The mask is not checked here.
static int print_at(int level, const char* format, va_list ap) {
  vorn_dbg_handle* handle = pMyDriverDebugHandle;
  return handle->print_callback ? handle->print_callback(handle->id, level, format, ap) : 0;
}

// Defines one variadic function per level. The first argument is a named parameter because
// va_start needs one; BLK takes it as const void*, since it is a data block and not a format.
#define VORN_DBG_PRINT_FUNCTION(suffix, first_type)          \
  int myDbgPrint_##suffix(first_type first, ...) {           \
    va_list ap;                                              \
    va_start(ap, first);                                     \
    int result = print_at(DBG_LEVEL_##suffix, (const char*)first, ap); \
    va_end(ap);                                              \
    return result;                                           \
  }

VORN_DBG_PRINT_FUNCTION(LOG, const char*)
VORN_DBG_PRINT_FUNCTION(FTL, const char*)
VORN_DBG_PRINT_FUNCTION(ERR, const char*)
VORN_DBG_PRINT_FUNCTION(TRC, const char*)
VORN_DBG_PRINT_FUNCTION(MXLOG, const char*)
VORN_DBG_PRINT_FUNCTION(FTL_MXLOG, const char*)
VORN_DBG_PRINT_FUNCTION(REG, const char*)
VORN_DBG_PRINT_FUNCTION(MEM, const char*)
VORN_DBG_PRINT_FUNCTION(SPL, const char*)
VORN_DBG_PRINT_FUNCTION(IRP, const char*)
VORN_DBG_PRINT_FUNCTION(TIM, const char*)
VORN_DBG_PRINT_FUNCTION(BLK, const void*)
VORN_DBG_PRINT_FUNCTION(TAPI, const char*)
VORN_DBG_PRINT_FUNCTION(NDIS, const char*)
VORN_DBG_PRINT_FUNCTION(CONN, const char*)
VORN_DBG_PRINT_FUNCTION(STAT, const char*)
VORN_DBG_PRINT_FUNCTION(SEND, const char*)
VORN_DBG_PRINT_FUNCTION(RECV, const char*)
VORN_DBG_PRINT_FUNCTION(PRV0, const char*)
VORN_DBG_PRINT_FUNCTION(PRV1, const char*)
VORN_DBG_PRINT_FUNCTION(PRV2, const char*)
VORN_DBG_PRINT_FUNCTION(PRV3, const char*)

void myDbgPrint_EVL(unsigned long event, ...) {
  // Events have their own callback, which may be null even when printing works.
  vorn_dbg_handle* handle = pMyDriverDebugHandle;
  if (!handle->event_callback)
    return;
  va_list ap;
  va_start(ap, event);
  handle->event_callback(handle->id, event, ap);
  va_end(ap);
}
