/*
 * Keeps messages of varying length in order in one buffer that the caller supplies. Each has a
 * 4-byte header with its length and an uncommitted bit; writers reserve at tail, fill in the
 * payload and commit, while the reader peeks at head and then frees. When the end of the buffer
 * has no room, writing goes on at base and wrap marks where the older run stops. No function here
 * takes a lock, so callers sharing a queue must serialise their calls.
 */
#include <string.h>

#include "queue.h"

// Four header bytes plus the payload, rounded up to a multiple of 4: length 5 takes 12 bytes,
// length 0 takes 4.
static vorn_u32 slot_size(vorn_u32 length) { return (length + 7) & ~3u; }

void queueInit(vorn_msg_queue* q, void* buffer, vorn_u32 size) {
  q->size = size;
  q->base = static_cast<vorn_u8*>(buffer);
  q->end = q->base + size;
  queueReset(q);
}

void queueReset(vorn_msg_queue* q) {
  q->head = q->tail = q->base;
  q->wrap = nullptr;
  q->count = 0;
}

/* Where a message of `length` bytes would go, or null. An event longer than the 15-bit length
 * field can hold is refused rather than recorded with a cut length. */
static vorn_u8* place_for(const vorn_msg_queue* q, vorn_u32 length, vorn_u8** wrap) {
  *wrap = q->wrap;
  if (length > QUEUE_MSG_MAX_LENGTH)
    return nullptr;
  vorn_u32 s = slot_size(length);
  // Equal head and tail mean empty only while wrap is null; with wrap set they mean full.
  if (q->head == q->tail && !q->wrap)
    return q->size < s ? nullptr : q->base;
  if (!q->wrap) {
    if (q->tail + s <= q->end)
      return q->tail;
    // A message is not split across the end. With 100 bytes, head at 40 and tail at 96, a 16-byte
    // slot goes to base and wrap becomes 96.
    if (q->head >= q->base + s) {
      *wrap = q->tail;
      return q->base;
    }
    return nullptr;
  }
  return q->head < q->tail + s ? nullptr : q->tail;
}

int queueSpace(vorn_msg_queue* q, vorn_u32 length) {
  vorn_u8* wrap;
  return place_for(q, length & 0xFFFF, &wrap) != nullptr;
}

// Tests for one free stretch that holds all the pieces, each with its extra bytes. For length 250,
// unit 100 and extra 2 the slots are 108 + 108 + 56 = 272. Subtracting 4 makes slot_size return
// that same total. The unit must not be 0, and length 0 gives 0.
int queueSpaceUnits(vorn_msg_queue* q, vorn_u32 length, vorn_u32 unit, vorn_u32 extra) {
  vorn_u32 slots = 0;
  for (vorn_u32 at = 0; at < length; at += unit)
    slots += slot_size((length - at < unit ? length - at : unit) + extra);
  return slots && slots <= q->size && queueSpace(q, slots - 4);
}

void* queueAllocMsg(vorn_msg_queue* q, vorn_u32 length) {
  vorn_u8* wrap;
  vorn_u8* at = place_for(q, length, &wrap);
  if (!at)
    return nullptr;
  q->wrap = wrap;
  // Until queueCommitMsg clears this bit, queuePeekMsg returns null at this message, even if later
  // ones are committed.
  vorn_u32 header = length | QUEUE_MSG_UNCOMMITTED;
  memcpy(at, &header, 4);
  q->tail = at + slot_size(length);
  q->count += length;
  return at + 4;
}

void queueCommitMsg(vorn_msg_queue*, void* payload) {
  vorn_u8* at = static_cast<vorn_u8*>(payload) - 4;
  vorn_u32 header;
  memcpy(&header, at, 4);
  header &= ~(vorn_u32)QUEUE_MSG_UNCOMMITTED;
  memcpy(at, &header, 4);
}

int queueWriteMsg(vorn_msg_queue* q, const void* data, vorn_u32 length) {
  void* payload = queueAllocMsg(q, length);
  if (!payload)
    return 0;
  if (length)
    memcpy(payload, data, length);
  queueCommitMsg(q, payload);
  return 1;
}

void* queuePeekMsg(vorn_msg_queue* q, vorn_u32* length) {
  if (q->head == q->tail && !q->wrap)
    return nullptr;
  vorn_u32 header;
  memcpy(&header, q->head, 4);
  if (header & QUEUE_MSG_UNCOMMITTED)
    return nullptr;
  if (length)
    *length = header & QUEUE_MSG_MAX_LENGTH;
  return q->head + 4;
}

void queueFreeMsg(vorn_msg_queue* q) {
  if (q->head == q->tail && !q->wrap)
    return;
  vorn_u32 header;
  memcpy(&header, q->head, 4);
  vorn_u32 length = header & QUEUE_MSG_MAX_LENGTH;
  q->count -= length;
  q->head += slot_size(length);
  if (q->wrap && q->head == q->wrap) {
    q->wrap = nullptr;
    q->head = q->base;
  }
  // Going back to base once empty gives the next message the whole buffer in one piece.
  if (!q->wrap && q->head == q->tail)
    q->head = q->tail = q->base;
}

// Despite the name it keeps the message at head and drops all those behind it, then returns the
// kept payload.
void* queueFreeTail(vorn_msg_queue* q, vorn_u32* length) {
  if (q->head == q->tail && !q->wrap)
    return nullptr;
  vorn_u32 header;
  memcpy(&header, q->head, 4);
  vorn_u32 l = header & QUEUE_MSG_MAX_LENGTH;
  if (q->wrap && q->head < q->wrap)
    q->wrap = nullptr;
  q->tail = q->head + slot_size(l);
  q->count = l;
  if (length)
    *length = l;
  return q->head + 4;
}

static vorn_u32 messages_between(const vorn_u8* from, const vorn_u8* to) {
  vorn_u32 n = 0;
  for (; from < to; n++) {
    vorn_u32 header;
    memcpy(&header, from, 4);
    from += slot_size(header & QUEUE_MSG_MAX_LENGTH);
  }
  return n;
}

// Uncommitted messages count too. After a wrap the older run from head to wrap is added to the
// newer one from base to tail.
vorn_u32 queueMsgCount(const vorn_msg_queue* q) {
  if (q->head == q->tail && !q->wrap)
    return 0;
  if (!q->wrap)
    return messages_between(q->head, q->tail);
  return messages_between(q->head, q->wrap) + messages_between(q->base, q->tail);
}
