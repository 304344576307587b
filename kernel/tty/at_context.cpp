/* Setting up a port's AT context: at open, at close, for Z and for &F. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

// Prepares a port's AT context, resets it, and runs the timers that work on it. atInit sets up the
// timers, the response queue and the deferred answer before atSetup, which purges responses and
// loads a profile. atSetup wipes the settings, so whatever must survive it is read before or
// written after. The callbacks look at the port's present state before acting, since it may have
// changed while they were waiting.
static void atRspTimer(void* port);
static void atEscTimer(void* port);
static void atRingTimer(void* port);
static void atAutoAnswer(void* port);

// Accepts 1 to 46 dialable characters; separators are allowed but not counted, and other
// characters refuse the number. "0-123" counts as 4.
static int dial_chars_only(const char* number) {
  int n = 0;
  for (const char* c = number; *c; c++) {
    if (str_chr("#*0123456789abcdABCD", *c))
      n++;
    else if (!str_chr("pt!'w@$&,-()PTW", *c))
      return 0;
  }
  return n >= 1 && n <= 46;
}

void atInit(Port* p, int load, const char* number, int profile) {
  if (PortDriver.default_profile > 21)
    PortDriver.default_profile = 1;
  AtContext* at = &p->at;
  at->esc_count = 0;
  sysInitializeTimer(&at->esc_timer, atEscTimer, p);
  sysInitializeTimer(&at->rsp_timer, atRspTimer, p);
  queueInit(&at->rsp_q, at->rsp_buffer, sizeof(at->rsp_buffer));
  sysInitializeTimer(&at->ring_timer, atRingTimer, p);
  sysInitializeDpc(&at->auto_answer, atAutoAnswer, p);
  if (load)
    atSetup(p, profile);
  // The number is stored after atSetup, which would erase it, and without its separators.
  if (number && dial_chars_only(number)) {
    int n = 0;
    for (const char* c = number; *c && n < AT_NUMBER_MAX - 1; c++)
      if (str_chr("#*0123456789abcdABCD", *c))
        at->s.iA[n++] = *c;
    at->s.iA[n] = 0;
  }
}

void atFinit(Port* p, int hang_up) {
  faxStop(p);
  atRspPurge(p);
  atUnTimeout(p);
  sysCancelDpc(&p->at.auto_answer);
  if (hang_up && p->at.call)
    atDrop(p, ISDN_DROPPED);
}

// The call pointer is dropped without hanging up, so a caller with a live call has to shut it
// first, as atReset does.
void atSetup(Port* p, int profile) {
  AtContext* at = &p->at;
  faxStop(p);
  memset(&at->s, 0, sizeof(at->s));
  memset(&at->parms, 0, sizeof(at->parms));
  atProfile(&at->s, profile);
  at->state = AT_COMMAND;
  at->direction = 0;
  at->mode = at->s.p[P_MODE];
  at->fax_class = 0;
  at->call = nullptr;
  at->call_data_valid = 0;
  p->rd_delay = p->rd_limit = p->max_frame = 0;
  atRspPurge(p);
  faxInit(p);
}

int atNewMode(Port* p, AtSettings* s) {
  if (p->at.state >= AT_COMMAND && p->at.state <= AT_ANSWERED)
    p->at.mode = s->p[P_MODE];
  return p->at.mode;
}

/* Z n: the current call is shut down and the profile loaded again. */
void atReset(Port* p, const char* argument) {
  int n = str_2_int(argument);
  if (n < 0)
    n = p->at.s.p[P_NUMBER];
  else if (n == 0)
    n = 1;
  // Checked before the call is shut, so a number out of range leaves call and settings as they
  // were.
  if (n > 21)
    return;
  atShut(p, ISDN_LOCAL_HANGUP);
  atSetup(p, n);
}

static void atRspTimer(void* port) {
  Port* p = static_cast<Port*>(port);
  // The next response waits until the receive count is zero; the timer restarts itself while
  // responses are queued.
  if (!p->QInCount)
    atRspPop(p);
  if (p->at.rsp_q.count || queuePeekMsg(&p->at.rsp_q, nullptr)) {
    int delay = p->at.s.p[P_RSP_DELAY];
    sysStartTimer(&p->at.rsp_timer, delay ? delay : 10);
  }
}

static void atEscTimer(void* port) {
  Port* p = static_cast<Port*>(port);
  int count = p->at.esc_count;
  p->at.esc_count = 0;
  p->at.s.scan_state = 0;
  // Without bit 0x02 in P_S254 the count must be exactly 3; 2 or 4 leave the port in data state.
  if (p->at.state == AT_DATA && ((p->at.s.p[P_S254] & 0x02) || count == 3)) {
    atSetState(p, AT_ESCAPE);
    atRsp(p, AT_OK);
  }
}

static void atRingTimer(void* port) { atRing(static_cast<Port*>(port)); }

static void atAutoAnswer(void* port) {
  Port* p = static_cast<Port*>(port);
  // The offered call may be gone by the time this runs.
  if (p->at.state == AT_OFFERED)
    atAnswer(p);
}

void atUnTimeout(Port* p) {
  atRspFlush(p);
  p->at.esc_count = 0;
  sysCancelTimer(&p->at.esc_timer);
  sysCancelTimer(&p->at.ring_timer);
  portUnTimeout(p);
}

void atSetState(Port* p, at_state state) { p->at.state = (vorn_u8)state; }
