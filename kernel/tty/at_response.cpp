/* Result codes and the paced response queue: the application reads each response before the
 * next one arrives when a response delay is set. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

// Turns result codes into text and hands it to the port, either directly or spaced out by a timer.
// atRsp picks the wording, and atRspQueue sends at once when there is no delay, otherwise it
// stores the text in rsp_q. atRspPop passes on the oldest entry, atRspFlush passes on what waits,
// and atRspPurge drops it.
#define RSP_SEND_LIMIT 254
#define RSP_FLUSH_LIMIT 18

static const char* const Responses[10][2] = {
    {"0", "OK"}, {"1", "CONNECT"}, {"2", "RING"}, {"3", "NO CARRIER"}, {"4", "ERROR"},
    {"5", "CONNECT"}, {"6", "NO DIALTONE"}, {"7", "BUSY"}, {"8", "NO ANSWER"}, {"9", "CONNECT"}};

// The row is the code minus 6 and the column the X setting. BUSY is 7 under X3 and X4 but becomes
// 3, NO CARRIER, under X0 to X2.
static const vorn_u8 XResponses[3][5] = {{3, 3, 6, 3, 6}, {3, 3, 3, 7, 7}, {3, 3, 3, 3, 8}};

void atRspSend(Port* p, const vorn_u8* data, int length) {
  if (length < RSP_SEND_LIMIT)
    portRxEnqueue(p, data, length, 0);
}

void atRspPop(Port* p) {
  vorn_u32 length;
  vorn_u8* data = static_cast<vorn_u8*>(queuePeekMsg(&p->at.rsp_q, &length));
  if (!data)
    return;
  if (length >= RSP_SEND_LIMIT)
    DBG_TRC(("A: TOO LONG RESPONSE DISCARDED"));
  else
    atRspSend(p, data, (int)length);
  // Freed after the send, because data points into the queue; a discarded message is freed too, or
  // it would block those behind it.
  queueFreeMsg(&p->at.rsp_q);
}

void atRspFlush(Port* p) {
  sysCancelTimer(&p->at.rsp_timer);
  int sent = 0;
  while (queuePeekMsg(&p->at.rsp_q, nullptr)) {
    // After 18 messages the rest is thrown away, which bounds the loop.
    if (sent++ == RSP_FLUSH_LIMIT) {
      DBG_TRC(("A: RSP TIMEOUT"));
      queueReset(&p->at.rsp_q);
      break;
    }
    atRspPop(p);
  }
}

void atRspPurge(Port* p) {
  sysCancelTimer(&p->at.rsp_timer);
  queueReset(&p->at.rsp_q);
}

void atRspQueue(Port* p, const vorn_u8* data, int length) {
  int delay = p->at.s.p[P_RSP_DELAY];
  if (p->at.mode == 2 && faxDelay(p, data, length, &delay)) {
    // Older responses leave first, so the timer started below delays this one alone.
    atRspFlush(p);
    queueWriteMsg(&p->at.rsp_q, data, (vorn_u32)length);
    sysStartTimer(&p->at.rsp_timer, delay);
    return;
  }
  if (!delay) {
    atRspFlush(p);
    atRspSend(p, data, length);
    return;
  }
  if (!queueSpace(&p->at.rsp_q, (vorn_u32)length))
    atRspFlush(p);
  queueWriteMsg(&p->at.rsp_q, data, (vorn_u32)length);
  // A running timer is not restarted, or steady responses would keep pushing it back.
  if (sysTimerPending(&p->at.rsp_timer))
    return;
  // With no input waiting in the port, the oldest response can go at once; the timer is needed
  // just for what remains.
  if (!p->QInCount)
    atRspPop(p);
  if (queuePeekMsg(&p->at.rsp_q, nullptr))
    sysStartTimer(&p->at.rsp_timer, delay);
}

void atRspStr(Port* p, const char* text) { atRspQueue(p, reinterpret_cast<const vorn_u8*>(text), str_len(text)); }

void atRsp(Port* p, int code) {
  const vorn_u8* s = p->at.s.p;
  if (code < 0 || code > 9 || s[P_QUIET] || p->internal_cmd)
    return;
  // X settings above 4 use the column for 4, the last in the table.
  if (code >= 6 && code <= 8)
    code = XResponses[code - 6][s[P_XSET] <= 4 ? s[P_XSET] : 4];
  char text[140];
  int length;
  if (code == AT_RING && s[P_VERBOSE] && s[P_CID])
    length = atPrintCID(p, text, 1, s[P_CID], Responses[code][1], 128);
  else if (s[P_VERBOSE])
    length = vorn_snprintf(text, sizeof(text), "\r\n%s\r\n", Responses[code][1]);
  else
    length = vorn_snprintf(text, sizeof(text), "%s\r", Responses[code][0]);
  DBG_TRC(("[%p:%s] atRsp(%d)", p, p->name, length));
  DBG_BLK((text, (unsigned long)length));
  atRspQueue(p, reinterpret_cast<const vorn_u8*>(text), length);
}
