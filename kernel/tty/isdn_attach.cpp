/* The ISDN layer's attach: the adapters and channels taken from the directory copy into one block,
 * every channel's signalling entity assigned, the binding to the port layer, and listening. */
#include <string.h>

#include "isdn_trace.h"
#include "sys.h"
#include "tty_module.h"

// Builds the layer's shared state in Machine and connects it to the port layer. isdnBind has
// isdnAttach count the usable descriptors, lay out adapters, channels and queues in one block, and
// start the signalling assignment of each channel; it then returns the table of functions the port
// layer calls. Machine.state is 1 once the block is built and 2 after the assignments are sent,
// and adapter changes and shutdown act only at 2.
isdn_machine Machine;
int vorn_wide_id_detected;
int vorn_tty_shutdown;
vorn_u32 vorns_tty_debug_sig = 1;
vorn_u32 vorns_tty_debug_net = 1;
vorn_u32 vorns_tty_debug_net_data = 0;
// Static because isdnBind returns its address for the port layer to keep using.
static Requests isdn_requests;

// Counts listeners and tells the adapters only at the edges: three calls with on set give 0 to 1,
// which sends INDICATE_REQ, then 2 and 3, which send nothing. HANGUP follows when the last
// listener leaves, and a surplus off leaves the count at 0.
int isdnListen(int on) {
  int old = Machine.listen_count;
  if (on)
    Machine.listen_count++;
  else if (Machine.listen_count > 0)
    Machine.listen_count--;
  ISDN_TRC(("Listen: %d -> %d ", old, Machine.listen_count));
  int start = old == 0 && Machine.listen_count == 1;
  int stop = old == 1 && Machine.listen_count == 0;
  if (start || stop) {
    for (isdn_channel* ch = Machine.channels; ch && ch < Machine.channels_end; ch++) {
      // Channels that are down, starting or in a call are passed over, so a HANGUP meant to end
      // listening cannot clear a call.
      if (ch->state != C_IDLE)
        continue;
      isdnSigEnq(ch, start ? INDICATE_REQ : HANGUP, nullptr, 0);
      isdnPutReq(ch);
    }
  }
  return Machine.listen_count;
}

/* The same selection in the count pass and the build pass, so that both agree on the set. */
static int attach_takes(vorn_u8 type) {
  return vorn_kova_adapter_detected ? type == IDI_KADAPTER : type >= IDI_ADAPTER_FIRST && type <= IDI_ADAPTER_LAST;
}

static int isdnAttach(vorn_adapter_descriptor* d, int count) {
  int adapters = 0;
  int channels = 0;
  vorn_u16 features = 0;
  for (int i = 0; i < count; i++) {
    if (!attach_takes(d[i].type)) {
      d[i].type = 0;
      continue;
    }
    if (!d[i].channels || !d[i].request) {
      ISDN_ERR(("Attach: bad desc"));
      // The type is zeroed in the caller's descriptor because attach_takes alone would accept it
      // again in the build pass.
      d[i].type = 0;
      continue;
    }
    adapters++;
    features |= d[i].features;
    channels += d[i].channels;
  }
  if (!adapters) {
    ISDN_TRC(("Attach: no board"));
    return 0;
  }
  Machine.features = features;
  Machine.caps = (features & 0x0001 ? 0x0001 : 0) | (features & 0x0002 ? 0x0002 : 0);
  // Rounded up to a multiple of 8, so 20 bytes would take 24, which keeps the channels behind the
  // adapters aligned.
  unsigned long adapter_bytes = (sizeof(isdn_adapter) * adapters + 7) & ~7ul;
  unsigned long channel_bytes = (sizeof(isdn_channel) * channels + 7) & ~7ul;
  unsigned long storage = (unsigned long)channels * (EQUEUE_PER_CHANNEL + XQ_SIZE + SQ_SIZE);
  Machine.total_size = adapter_bytes + channel_bytes + storage;
  vorn_u8* block = static_cast<vorn_u8*>(sysPageAlloc(&Machine.total_size, &Machine.handle));
  if (!block) {
    ISDN_TRC(("isdnAttach:Memory Allocation Failure"));
    return 0;
  }
  Machine.base = block;
  Machine.adapter_count = adapters;
  Machine.adapters = reinterpret_cast<isdn_adapter*>(block);
  Machine.adapters_end = Machine.adapters + adapters;
  Machine.channel_count = channels;
  Machine.channels = reinterpret_cast<isdn_channel*>(block + adapter_bytes);
  Machine.channels_end = Machine.channels + channels;
  vorn_u8* store = block + adapter_bytes + channel_bytes;
  isdn_adapter* a = Machine.adapters;
  isdn_channel* ch = Machine.channels;
  for (int i = 0; i < count; i++) {
    if (!d[i].type || !attach_takes(d[i].type))
      continue;
    a->state = 0;
    a->type = d[i].type;
    a->features = d[i].features;
    a->request = d[i].request;
    a->channel_count = d[i].channels;
    a->first = ch;
    a->end = ch + d[i].channels;
    // One event queue serves the whole adapter, so its size grows with the number of channels.
    queueInit(&a->eQueue, store, (vorn_u32)d[i].channels * EQUEUE_PER_CHANNEL);
    store += (unsigned long)d[i].channels * EQUEUE_PER_CHANNEL;
    for (int c = 0; c < d[i].channels; c++, ch++) {
      ch->adapter = a;
      ch->request = a->request;
      ch->features = a->features;
      // Both numbers start at 1: channel 5 of the second adapter is named 205.
      vorn_snprintf(ch->name, sizeof(ch->name), "%d%02d", (int)(a - Machine.adapters) + 1, c + 1);
      ch->sig.X = &ch->sig_x;
      ch->sig.callback = isdnSigCallback;
      ch->sig.Id = DSIG_ID;
      ch->net.X = &ch->net_x;
      ch->net.R = ch->net_r;
      ch->net.callback = isdnNetCallback;
      ch->net.Id = NET_ID_UNASSIGNED;
      ch->dma_number = -1;
      isdn_set_state(ch, C_DOWN);
      queueInit(&ch->xQ, store, XQ_SIZE);
      store += XQ_SIZE;
      queueInit(&ch->sQ, store, SQ_SIZE);
      store += SQ_SIZE;
    }
    a++;
  }
  // Both passes must have used the same descriptors, and the queues must fill the block to its
  // last byte.
  if (a != Machine.adapters_end || ch != Machine.channels_end || store != block + Machine.total_size) {
    ISDN_ERR(("Attach: logic?"));
    isdn_free_layer();
    return 0;
  }
  Machine.state = 1;
  for (a = Machine.adapters; a < Machine.adapters_end; a++) {
    a->state = 1;
    for (ch = a->first; ch < a->end; ch++) {
      // The level is raised for one channel at a time, so that its state change, assignment and
      // first request are not interrupted.
      unsigned long saved = quarn_splimp();
      isdn_set_state(ch, C_INIT);
      sigassign(ch);
      isdnPutReq(ch);
      quarn_splx(saved);
    }
    a->state = 2;
  }
  Machine.state = 2;
  return 1;
}

static void isdnNothing(void) {}
static int isdnCaps(void) { return Machine.caps; }

Requests* isdnBind(Indications* ops, vorn_adapter_descriptor* d, int count) {
  ISDN_TRC(("Bind: {"));
  memset(&vorn_tty_call_filter, 0, sizeof(vorn_tty_call_filter));
  // Only one binding at a time; Machine.ops is set after a successful attach, so a failed one can
  // be tried again.
  if (!ops || Machine.ops)
    return nullptr;
  if (!isdnAttach(d, count))
    return nullptr;
  Machine.ops = ops;
  isdn_requests = {isdnXmit, isdnDial, isdnListen, isdnAccept, isdnAnswer, isdnDrop, isdnNothing, isdnNothing, isdnCaps};
  return &isdn_requests;
}

int isdn_get_num_adapters(void) { return Machine.adapter_count; }

// Adapters are numbered from 1, as in the channel names and in CallParms; any other number gives
// 0.
int isdn_get_adapter_channel_count(int n) {
  if (n < 1 || n > Machine.adapter_count)
    return 0;
  return Machine.adapters[n - 1].channel_count;
}
