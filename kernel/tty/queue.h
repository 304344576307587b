/* The message ring: variable-length messages with a 32-bit header (15-bit length, 0x8000 while
 * reserved and not yet committed), padded to 4 bytes and never split at the buffer end. */
#pragma once

#include "vorn_types.h"

#define QUEUE_MSG_MAX_LENGTH 0x7FFF
#define QUEUE_MSG_UNCOMMITTED 0x8000

struct vorn_msg_queue {
  vorn_u32 size;
  vorn_u8* base;
  vorn_u8* end;
  vorn_u8* head;
  vorn_u8* tail;
  vorn_u8* wrap; /* where the writer went back to the base, or null */
  vorn_u32 count; /* payload bytes held */
};

void queueInit(vorn_msg_queue* q, void* buffer, vorn_u32 size);
void queueReset(vorn_msg_queue* q);
int queueSpace(vorn_msg_queue* q, vorn_u32 length);
/* Room for `length` bytes as messages of at most `unit` bytes, each `extra` bytes longer, written
 * one after the other (in one stretch of the ring). */
int queueSpaceUnits(vorn_msg_queue* q, vorn_u32 length, vorn_u32 unit, vorn_u32 extra);
void* queueAllocMsg(vorn_msg_queue* q, vorn_u32 length);
/* Makes a message reserved with queueAllocMsg visible to the reader. */
void queueCommitMsg(vorn_msg_queue* q, void* payload);
int queueWriteMsg(vorn_msg_queue* q, const void* data, vorn_u32 length);
void* queuePeekMsg(vorn_msg_queue* q, vorn_u32* length);
void queueFreeMsg(vorn_msg_queue* q);
void* queueFreeTail(vorn_msg_queue* q, vorn_u32* length);
/* The messages held, reserved ones too. */
vorn_u32 queueMsgCount(const vorn_msg_queue* q);
