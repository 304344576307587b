/* The channel count of a virtual adapter, read as the management variable "Info\Channels"
 * through a management entity on the adapter itself. */
#include <string.h>

#include "isdn.h"
#include "sys.h"
#include "tty_module.h"
#include "vorn_dbg.h"

static const char channels_path[] = "Info\\Channels";

struct channel_count_request {
  vorn_entity e; /* first: the callback finds the block from it */
  volatile int state;
  int abandoned; /* the poll gave up: the callback frees the block once the entity is gone */
  channel_count_request* next_abandoned;
  vorn_buffer_descr x;
  vorn_u8 data[2 + 6 + 128 + 1];
  vorn_adapter_descriptor descriptor;
  vorn_u16 count;
};

/* Blocks whose poll gave up while the adapter still held their entity. */
static channel_count_request* abandoned;

static void send(channel_count_request* r, vorn_u8 req, int length) {
  r->e.Req = req;
  r->x.length = (vorn_u16)length;
  r->x.data = r->data;
  r->e.X = &r->x;
  r->e.XNum = 1;
  r->descriptor.request(&r->e);
}

static void send_remove(channel_count_request* r) {
  r->data[0] = 0;
  r->state = -1;
  send(r, REMOVE, 1);
}

static void send_read(channel_count_request* r) {
  int path_length = (int)sizeof(channels_path) - 1;
  vorn_u8* p = r->data;
  *p++ = 0x7F;
  *p++ = (vorn_u8)(6 + path_length);
  *p++ = 0x80;
  *p++ = 0; /* type */
  *p++ = 0; /* access */
  *p++ = 0; /* status */
  *p++ = 0; /* size */
  *p++ = (vorn_u8)path_length;
  memcpy(p, channels_path, path_length);
  p[path_length] = 0;
  r->state = 2;
  send(r, MAN_READ, path_length + 9);
}

static void vorn_tty_read_mgnt_channels_nr(channel_count_request* r, const vorn_u8* buffer) {
  int length = buffer[0] | (buffer[1] << 8);
  const vorn_u8* d = buffer + 2;
  if (length <= 8)
    return;
  int path_length = d[7];
  int size = d[6];
  if (length < 8 + path_length + size || d[3] != 0x82 || size > 2)
    return;
  const vorn_u8* value = d + 8 + path_length;
  int count = size == 1 ? value[0] : value[0] | (value[1] << 8);
  if (!count)
    return;
  r->count = (vorn_u16)count;
  if (count <= 255)
    r->descriptor.channels = (vorn_u8)count;
  DBG_LOG(("Management ifc. channel count: %d", count));
}

static void release_if_done(channel_count_request* r) {
  if (!r->abandoned || r->state != 0)
    return;
  for (channel_count_request** p = &abandoned; *p; p = &(*p)->next_abandoned) {
    if (*p == r) {
      *p = r->next_abandoned;
      break;
    }
  }
  sysHeapFree(r);
}

static void vorn_tty_mmgt_callback(vorn_entity* e) {
  auto* r = reinterpret_cast<channel_count_request*>(e);
  int rc = e->complete == COMPLETE_RC;
  int info = !rc && e->Ind == MAN_INFO_IND && e->complete == COMPLETE_PHASE1_WHOLE;
  switch (r->state) {
    case 1:
      if (!rc)
        break;
      if (e->Rc == ASSIGN_OK) {
        send_read(r);
      } else {
        DBG_ERR(("Management entity assign failed"));
        r->state = 0;
      }
      break;
    case 2:
      if (rc) {
        if (e->Rc == OK)
          r->state = 3;
        else
          send_remove(r);
      } else if (e->Ind) {
        if (info)
          vorn_tty_read_mgnt_channels_nr(r, e->RBuffer);
        isdn_discard_indication(e);
        r->state = 4;
      }
      break;
    case 3:
      if (!rc && e->Ind) {
        if (info)
          vorn_tty_read_mgnt_channels_nr(r, e->RBuffer);
        isdn_discard_indication(e);
        send_remove(r);
      }
      break;
    case 4:
      if (rc)
        send_remove(r);
      else
        isdn_discard_indication(e);
      break;
    case -1:
      if (rc) {
        if (e->Rc != OK)
          DBG_FTL(("Management entity removal failed"));
        r->state = 0;
      } else {
        isdn_discard_indication(e);
      }
      break;
    default:
      if (!rc)
        isdn_discard_indication(e);
      break;
  }
  release_if_done(r);
}

int vorn_tty_read_channel_count(vorn_adapter_descriptor* descriptor) {
  if (!descriptor->request || !descriptor->channels)
    return -1;
  auto* r = static_cast<channel_count_request*>(sysHeapAlloc(sizeof(channel_count_request)));
  if (!r) {
    DBG_ERR(("Can't access adapter management interface - no memory"));
    return -1;
  }
  r->descriptor = *descriptor;
  r->state = 1;
  r->e.Id = MAN_ID;
  r->e.callback = vorn_tty_mmgt_callback;
  r->data[0] = 0;
  send(r, ASSIGN, 1);
  vorn_os_sleep(10);
  int last = r->state;
  for (int counter = 99; r->state != 0 && counter > 0; counter--) {
    vorn_os_sleep(50);
    if (r->state != last) {
      last = r->state;
      counter = 500;
    }
  }
  if (r->state != 0) {
    DBG_FTL(("Management interface operation timeout"));
    vorn_os_sleep(50);
  }
  if (r->state != 0) {
    /* the adapter may still call back: the block lives until its entity is gone */
    r->abandoned = 1;
    r->next_abandoned = abandoned;
    abandoned = r;
    return -1;
  }
  int result = r->count ? r->count : r->descriptor.channels;
  descriptor->channels = r->descriptor.channels;
  sysHeapFree(r);
  return result;
}

/* At unload a block whose entity its adapter still holds is kept for good: the adapter may
 * still write to it, and nothing frees it any more. */
void vorn_tty_keep_abandoned_requests(void) {
  for (channel_count_request* r = abandoned; r; r = r->next_abandoned) {
    r->abandoned = 0;
    sysHeapKeep(r, sizeof(*r), "management entity its adapter never removed");
  }
  abandoned = nullptr;
}
