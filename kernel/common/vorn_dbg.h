/* Debug channel: registration with the maintenance driver and the levelled print functions
 * through which every kernel log and trace line leaves a module. */
#pragma once

#include <stdarg.h>

#include "vorn_types.h"

struct vorn_dbg_handle;

typedef void (*vorn_dbg_end_fn)(vorn_dbg_handle* handle);
typedef int (*vorn_dbg_print_fn)(vorn_u16 id, int level, const char* format, va_list ap);
typedef int (*vorn_dbg_old_print_fn)(vorn_u16 id, const char* format, va_list ap);
typedef void (*vorn_dbg_event_fn)(vorn_u16 id, unsigned long event, va_list ap);

/* Shared with the maintenance driver: written by the module at registration, completed by
 * the driver. Same fields in the same order as the 32-bit record; pointers have native width. */
struct vorn_dbg_handle {
  vorn_u8 reserved0;
  vorn_u8 version;
  vorn_u16 id;
  vorn_u32 reserved1;
  vorn_u32 old_driver_word1;
  vorn_u32 old_driver_word2;
  vorn_u32 reserved2;
  vorn_u32 mask;
  char name[16];
  char tag[64]; /* its last pointer-sized bytes hold the end callback in the older layout */
  vorn_dbg_end_fn end_callback;
  vorn_dbg_print_fn print_callback;
  vorn_dbg_old_print_fn old_print_callback;
  vorn_dbg_event_fn event_callback;
  vorn_dbg_print_fn log_callback;
  vorn_u32 reserved3;
};

static_assert(offsetof(vorn_dbg_handle, mask) == 20 && offsetof(vorn_dbg_handle, name) == 24 &&
              offsetof(vorn_dbg_handle, tag) == 40 && offsetof(vorn_dbg_handle, end_callback) == 104,
              "the byte fields keep their place in the shared record");

/* Where the older maintenance driver leaves the end callback inside the tag field. */
#define VORN_DBG_OLD_END_CALLBACK_OFFSET (sizeof(((vorn_dbg_handle*)0)->tag) - sizeof(vorn_dbg_end_fn))

enum vorn_dbg_level {
  DBG_LEVEL_LOG = 0x100,
  DBG_LEVEL_FTL = 0x200,
  DBG_LEVEL_ERR = 0x300,
  DBG_LEVEL_TRC = 0x400,
  DBG_LEVEL_XLOG_TEXT = 0x400,
  DBG_LEVEL_XLOG_BINARY = 0x500,
  DBG_LEVEL_MXLOG = 0x600,
  DBG_LEVEL_FTL_MXLOG = 0x600,
  DBG_LEVEL_REG = 0x900,
  DBG_LEVEL_MEM = 0xA00,
  DBG_LEVEL_SPL = 0xB00,
  DBG_LEVEL_IRP = 0xC00,
  DBG_LEVEL_TIM = 0xD00,
  DBG_LEVEL_BLK = 0xE00,
  DBG_LEVEL_TAPI = 0x1100,
  DBG_LEVEL_NDIS = 0x1200,
  DBG_LEVEL_CONN = 0x1300,
  DBG_LEVEL_STAT = 0x1400,
  DBG_LEVEL_SEND = 0x1500,
  DBG_LEVEL_RECV = 0x1600,
  DBG_LEVEL_PRV0 = 0x1900,
  DBG_LEVEL_PRV1 = 0x1A00,
  DBG_LEVEL_PRV2 = 0x1B00,
  DBG_LEVEL_PRV3 = 0x1C00,
};

enum vorn_dbg_mask {
  DBG_MASK_LOG = 0x1,
  DBG_MASK_FTL = 0x2,
  DBG_MASK_ERR = 0x4,
  DBG_MASK_TRC = 0x8,
  DBG_MASK_ALWAYS = 0x83, /* forced on by every registration */
  DBG_MASK_BLK = 0x2000,
  DBG_MASK_XLOG = 0x80000,
  DBG_MASK_PRV1 = 0x2000000,
};

extern vorn_dbg_handle myDriverDebugHandle;
extern vorn_dbg_handle* pMyDriverDebugHandle;

int DbgRegister(const char* name, const char* tag, vorn_u32 mask);
vorn_u32 DbgSetLevel(vorn_u32 mask);
void DbgDeregister(void);
void xdi_dbg_xlog(const char* format, ...);

int DbgRegisterH(vorn_dbg_handle* handle, const char* name, const char* tag, vorn_u32 mask);
vorn_u32 DbgSetLevelH(vorn_dbg_handle* handle, vorn_u32 mask);
void DbgDeregisterH(vorn_dbg_handle* handle);
void xdi_dbg_xlogH(vorn_dbg_handle* handle, const char* format, ...);

int myDbgPrint_LOG(const char* format, ...);
int myDbgPrint_FTL(const char* format, ...);
int myDbgPrint_ERR(const char* format, ...);
int myDbgPrint_TRC(const char* format, ...);
int myDbgPrint_MXLOG(const char* format, ...);
int myDbgPrint_FTL_MXLOG(const char* format, ...);
int myDbgPrint_REG(const char* format, ...);
int myDbgPrint_MEM(const char* format, ...);
int myDbgPrint_SPL(const char* format, ...);
int myDbgPrint_IRP(const char* format, ...);
int myDbgPrint_TIM(const char* format, ...);
/* A hex block: the data and, as the one further argument, its length (unsigned long). */
int myDbgPrint_BLK(const void* block, ...);
int myDbgPrint_TAPI(const char* format, ...);
int myDbgPrint_NDIS(const char* format, ...);
int myDbgPrint_CONN(const char* format, ...);
int myDbgPrint_STAT(const char* format, ...);
int myDbgPrint_SEND(const char* format, ...);
int myDbgPrint_RECV(const char* format, ...);
int myDbgPrint_PRV0(const char* format, ...);
int myDbgPrint_PRV1(const char* format, ...);
int myDbgPrint_PRV2(const char* format, ...);
int myDbgPrint_PRV3(const char* format, ...);
void myDbgPrint_EVL(unsigned long event, ...);

/* Print sites: the mask bit is tested first, so a suppressed line never evaluates its
 * arguments. Use as DBG_LOG(("format %d", value)). */
#define VORN_DBG_PRINT(bit, print, args)                 \
  do {                                                   \
    if (myDriverDebugHandle.mask & (bit)) {              \
      pMyDriverDebugHandle = &myDriverDebugHandle;       \
      print args;                                        \
    }                                                    \
  } while (0)

#define DBG_LOG(args) VORN_DBG_PRINT(DBG_MASK_LOG, myDbgPrint_LOG, args)
#define DBG_FTL(args) VORN_DBG_PRINT(DBG_MASK_FTL, myDbgPrint_FTL, args)
#define DBG_ERR(args) VORN_DBG_PRINT(DBG_MASK_ERR, myDbgPrint_ERR, args)
#define DBG_TRC(args) VORN_DBG_PRINT(DBG_MASK_TRC, myDbgPrint_TRC, args)
#define DBG_BLK(args) VORN_DBG_PRINT(DBG_MASK_BLK, myDbgPrint_BLK, args)
#define DBG_PRV1(args) VORN_DBG_PRINT(DBG_MASK_PRV1, myDbgPrint_PRV1, args)
