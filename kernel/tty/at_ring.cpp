/* Incoming calls: which port an offered call rings, the RING cadence and auto answer. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

/* Two length-prefixed octet strings are equal when their lengths and octets are. */
static int compare_struct(const vorn_u8* a, const vorn_u8* b) { return a[0] == b[0] && !memcmp(a + 1, b + 1, a[0]); }

// A length octet of zero means the string is absent, so either string alone makes this a port that
// pass 1 considers and pass 2 skips.
static int has_bearer(const vorn_u8* s) { return s[P_BC] || s[P_LLC]; }

/* The adapter and channel bindings of a port for incoming calls. */
static int bound_elsewhere(const vorn_u8* s, const CallParms* parms) {
  vorn_u32 adapter = s[P_ADAPTER_IN] | (s[P_ADAPTER_IN + 1] << 8);
  vorn_u32 channel = s[P_CHANNEL_IN] | (s[P_CHANNEL_IN + 1] << 8);
  // Zero on either side leaves the adapter open, and then the channel is not compared. Adapter 2
  // with channel 0 takes a call on any channel of adapter 2.
  if (!adapter || !parms->adapter)
    return 0;
  return adapter != parms->adapter || (channel && channel != parms->b_channel);
}

static int service_fits(const vorn_u8* s, const CallParms* parms) {
  // Services up to 2 form one group and higher ones the other. Fix bit 0x10 lets a port of the
  // higher group take a call of the lower one, but not the reverse.
  if (s[P_SERVICE] <= 2)
    return parms->service <= 2;
  return parms->service > 2 || (PortDriver.fixes & 0x10);
}

struct ring_choice {
  Port* msn;
  int msn_length;
  Port* free;
  int busy;
};

static void consider(Port* p, const CallParms* parms, int pass, ring_choice* c) {
  const vorn_u8* s = p->at.s.p;
  // Pass 1 wants both strings equal, so a port with only one of them set needs the other to be
  // absent from the call too.
  if (pass == 1 && (!has_bearer(s) || !compare_struct(s + P_BC, parms->bc) || !compare_struct(s + P_LLC, parms->llc)))
    return;
  if (pass == 2 && (has_bearer(s) || !service_fits(s, parms)))
    return;
  int called = str_len(parms->called);
  int own = str_len(p->at.s.iA);
  int free = p->at.state == AT_COMMAND;
  if (called > 0 && own > 0) {
    // The port's number must be the tail of the called one: with 7 digits called and 3 own, the
    // comparison starts at offset 4. The length test comes first because the offset would
    // otherwise be negative.
    if (own > called || str_cmp(parms->called + called - own, p->at.s.iA))
      return;
    if (!free)
      c->busy = 1;
    else if (!c->msn || own > c->msn_length) {
      c->msn = p;
      c->msn_length = own;
    }
    return;
  }
  if (!free) {
    c->busy = 1;
  } else if (!c->free) {
    c->free = p;
  } else if (pass == 2 && s[P_SERVICE] <= 2 && c->free->at.s.p[P_SERVICE] > 2 && parms->service <= 2) {
    c->free = p;
  } else if ((PortDriver.fixes & 0x04) && p->dial_stamp < c->free->dial_stamp) {
    // The lower stamp belongs to the port rung longer ago, so calls rotate among equal ports.
    c->free = p;
  }
}

/* The port for the call, or null with *busy telling whether a port that could take it is busy. */
static Port* choose_port(const CallParms* parms, int* busy) {
  ring_choice c = {};
  // Pass 2 runs only when pass 1 found no free port, and a busy mark from pass 1 survives into it.
  for (int pass = 1; pass <= 2 && !c.msn && !c.free; pass++) {
    for (PortSlot* slot = PortDriver.start; slot && slot < PortDriver.end; slot++) {
      Port* p = slot->port;
      if (!p || p->at.state == AT_IDLE || p->at.s.p[P_S0] == 255 || bound_elsewhere(p->at.s.p, parms))
        continue;
      consider(p, parms, pass, &c);
    }
  }
  *busy = c.busy;
  return c.msn ? c.msn : c.free;
}

Port* portRing(isdn_channel* channel, CallParms* parms) {
  int busy = 0;
  Port* p = choose_port(parms, &busy);
  if (!p) {
    parms->result = busy ? ISDN_ALL_BUSY : ISDN_NO_PORT;
    return nullptr;
  }
  vorn_u8* s = p->at.s.p;
  if (p->at.fax_class) {
    p->at.mode = 2;
    parms->protocol = 7;
    s[P_AMP_K] = 4;
  } else if (!parms->protocol) {
    /* no protocol from the bearer: the port's own, a modem for a speech call to a data port */
    parms->protocol = s[P_PROTOCOL];
    if (!global_mode && parms->service <= 2 && s[P_SERVICE] > 2) {
      p->at.mode = 1;
      parms->protocol = 5;
    }
  }
  if (parms->rate == 0xFF)
    parms->rate = s[P_RATE];
  atAdjustCall(p, &p->at.s, parms->protocol, s[P_ONLINE]);
  atSetState(p, AT_OFFERED);
  p->at.call = channel;
  p->at.direction = 2;
  p->dial_stamp = ++PortDriver.call_count;
  str_cpy(p->at.s.last_ring, parms->calling);
  p->at.parms = *parms;
  p->at.call_data_valid = 0;
  parms->detection_mode = s[P_DETECT];
  if (s[P_S0]) {
    atRsp(p, AT_RING);
    sysScheduleDpc(&p->at.auto_answer);
  } else {
    atRing(p);
  }
  return p;
}

void atRing(Port* p) {
  // Cancelling first keeps a direct call from leaving an earlier timer running. Each call flips
  // MS_RING_ON, and the timer restarts only in AT_OFFERED, so the cadence ends by itself once the
  // call is answered or gone.
  sysCancelTimer(&p->at.ring_timer);
  if (*p->pMsr & MS_RING_ON) {
    portSetMsr(p, MS_RING_ON, 0);
    portEvNotify(p);
    if (p->at.state == AT_OFFERED)
      sysStartTimer(&p->at.ring_timer, PortDriver.ring_off);
    return;
  }
  portSetMsr(p, MS_RING_ON, MS_RING_ON);
  portEvNotify(p);
  atRsp(p, AT_RING);
  if (p->at.state == AT_OFFERED)
    sysStartTimer(&p->at.ring_timer, PortDriver.ring_on);
}
