/* Fax class 2 and the card's T.30 engine: the phases a call moves through on the card's T.30
 * indications, the remote's parameters, result pacing, the hang-up codes and the end of a call. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "tty_fax_stats.h"
#include "tty_module.h"
#include "vorn_dbg.h"

// Drives a class 2 call from the card's T.30 records and turns them into results for the
// application. fax2Up starts the call in phase A; from there fax2InRcvEDATA or fax2OutRcvEDATA,
// chosen by direction, reads each record through remote_parameters, reports it and sets the next
// phase, while the application's commands make the steps in between. Endings meet in
// fax2Terminate, which reports the hang-up code saved in the context and then resets that context.
// The code must therefore be stored before the call is ended, and callers must stop once
// remote_parameters has failed.
enum { T30_DIS = 1, T30_FTT = 2, T30_MCF = 3, T30_DCS = 129, T30_TRAIN_OK = 130, T30_EOP = 131, T30_MPS = 132,
       T30_EOM = 133, T30_DTC = 134 };

// Indexed by the rate in a record. Index 0 counts as code 3, 1 to 6 give 0 to 5, and faster rates
// stay at 5 for applications without the V.34 codes.
static const vorn_u8 IdiToCl2_BR[15] = {3, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5};
static const vorn_u8 IdiToCl2_BR_v34[15] = {3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
static const vorn_u8 IdiToCl2_WD[3] = {0, 1, 2};
static const vorn_u8 IdiToCl2_VR[5] = {0, 1, 2, 2, 4};
// Has an entry for each value of the four bits, so the scan time needs no range check.
static const vorn_u8 IdiToCl2_ST[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 3, 4, 5, 6, 7};
static const vorn_u8 CopyQualityToPTS[4] = {1, 1, 3, 2};

/* The hang-up codes a malformed T.30 record from the far end ends a call with. */
#define FHNG_OUT_INVALID_COMMAND 23
#define FHNG_IN_COMREC_ERROR 72

static Fax2Context* ctx(Port* p) { return &p->at.s.fax.c2; }
static int outgoing(Port* p) { return p->at.direction == 1; }

// Scratch is used for an unknown phase only, but the result may point into it, so it must live as
// long as the name is used. Callers that print two names at once need two buffers.
const char* fax_phase_name(int phase, char* scratch, int size) {
  static const char* const names[] = {"IDLE", "A", "B", "C", "D", "E"};
  if (phase >= 0 && phase <= F2_E)
    return names[phase];
  vorn_snprintf(scratch, size, "?:%d", phase);
  return scratch;
}

static const char* fax_code_name(int code, char* scratch, int size) {
  switch (code) {
    case T30_DIS: return "DIS";
    case T30_FTT: return "FTT";
    case T30_MCF: return "MCF";
    case T30_DCS: return "DCS";
    case T30_TRAIN_OK: return "TRAIN_OK";
    case T30_EOP: return "EOP";
    case T30_MPS: return "MPS";
    case T30_EOM: return "EOM";
    case T30_DTC: return "DTC";
    default: vorn_snprintf(scratch, size, "?:%02x", code); return scratch;
  }
}

int fax2DirectionIn(Port* p) { return p && p->at.direction == 2; }

// Prepares the record offered when the call is connected. The result points into the context and
// changes with the next T30InfoSet on it.
vorn_u8* fax2Connect(Port* p) {
  Fax2Context* c = ctx(p);
  T30InfoSet(p, c->t30);
  // The control word is stored low byte first. T30InfoSet may have set the same bits already; OR
  // leaves them as they are. Incoming with the option on and error correction 2: 0x103A | 0x0A00 =
  // 0x1A3A, so byte 7 is 0x3A and byte 8 is 0x1A.
  vorn_u16 control = (vorn_u16)(c->t30[7] | (c->t30[8] << 8));
  int sep = global_options & FAX_FORCE_SEP_SUB_PWD;
  if (c->lpl) {
    DBG_TRC(("[%p:%s] fax2Connect Allow Inc. polling Request", p, p->name));
    control |= 0x0040;
    if (sep) {
      DBG_TRC(("[%p:%s] fax2Connect Allow SEP/PWD", p, p->name));
      control |= 0x0E00;
    }
  } else if (p->at.direction == 2 && sep) {
    DBG_TRC(("[%p:%s] fax2Connect Allow SUB/PWD", p, p->name));
    control |= 0x0A00;
  }
  c->t30[7] = (vorn_u8)control;
  c->t30[8] = (vorn_u8)(control >> 8);
  return c->t30;
}

int fax2Up(Port* p) {
  Fax2Work* w = fax2Work(p);
  memset(w, 0, sizeof(*w));
  // Minus one means that no result waits; fax2TxEmpty takes 0 and above as a result code.
  w->pending_rsp = -1;
  ctx(p)->phase = F2_A;
  return -1;
}

/* A received T.30 record into parameters; 0 when a value lies outside what the tables know. */
static int UpdateT30Info(Port* p, const vorn_u8* data, int length, vorn_u8* params) {
  // The copy is zero-filled, so fields missing from a short record read as 0.
  vorn_u8 r[FAX_T30_SIZE];
  memset(r, 0, sizeof(r));
  memcpy(r, data, length < FAX_T30_SIZE ? length : FAX_T30_SIZE);
  int rate = r[1], resolution = r[2], width = r[11] & 0x03;
  int hires = global_options & VORN_FAX_ALLOW_HIRES;
  // Rate and width index tables below and must be checked first. The resolution is an index only
  // without high resolutions; otherwise it is masked to three bits.
  if (rate >= (int)sizeof(IdiToCl2_BR) || width >= (int)sizeof(IdiToCl2_WD) ||
      (!hires && resolution >= (int)sizeof(IdiToCl2_VR))) {
    DBG_ERR(("[%p:%s] UpdateT30Info: out of range: rate %d, resolution %d, width %d", p, p->name, rate, resolution,
             width));
    return 0;
  }
  int v34 = (global_options & (FAX_FORCE_V34 | VORN_FAX_ALLOW_V34_CODES)) == (FAX_FORCE_V34 | VORN_FAX_ALLOW_V34_CODES);
  Fax2Work* w = fax2Work(p);
  params[FX_BR] = v34 ? IdiToCl2_BR_v34[rate] : IdiToCl2_BR[rate];
  // Taken from the full table even when the reported code stops at 5, so the statistics get the
  // real speed: rate 14 gives 13 + 1, and 14 * 2400 = 33600.
  w->rate_index = (vorn_u8)(IdiToCl2_BR_v34[rate] + 1);
  params[FX_WD] = IdiToCl2_WD[width];
  params[FX_VR] = hires ? (vorn_u8)(resolution & 0x07) : IdiToCl2_VR[resolution];
  params[FX_ST] = IdiToCl2_ST[r[11] >> 4];
  params[FX_LN] = (r[11] >> 2) & 0x03;
  int features = r[9] | (r[10] << 8);
  // Bit 0x02 clear means no error correction; with it set, 0x04 selects 1 over 2.
  params[FX_EC] = !(features & 0x02) ? 0 : (features & 0x04) ? 1 : 2;
  // The id is limited by its own length byte, by FAX_ID_MAX and by what arrived: 20 announced in a
  // record of 24 bytes leaves 24 - 16 = 8.
  int n = r[14] < FAX_ID_MAX ? r[14] : FAX_ID_MAX;
  if (length < 16)
    n = 0;
  else if (n > length - 16)
    n = length - 16;
  memcpy(w->remote_id, data + 16, n);
  w->remote_id[n] = 0;
  DBG_TRC(("[%p:%s] UpdateT30Info: BR:%d, RES:%d, EC:%d ST:%d LN:%d", p, p->name, params[FX_BR], params[FX_VR],
           params[FX_EC], params[FX_ST], params[FX_LN]));
  return 1;
}

static void UpdatePTSInfo(Port* p, const vorn_u8* data, int length) {
  int features = length > 10 ? data[9] | (data[10] << 8) : 0;
  Fax2Work* w = fax2Work(p);
  // Two bits select the quality: 0x0400 / 512 = 2 gives 3. A record too short to hold them counts
  // as 0 and gives 1.
  w->quality = CopyQualityToPTS[(features & 0x0600) / 512];
  DBG_TRC(("[%p:%s] UpdatePTSInfo(%s) copy features:%04x quality:%04x", p, p->name, outgoing(p) ? "out" : "in",
           features, w->quality));
}

/* A record the tables cannot read ends the call. */
static int remote_parameters(Port* p, const vorn_u8* data, int length, vorn_u8* params) {
  if (UpdateT30Info(p, data, length, params))
    return 1;
  // The code goes in first because fax2Drop reports it and then clears the context. After a 0 from
  // here the caller must not go on with the call.
  ctx(p)->hangup = outgoing(p) ? FHNG_OUT_INVALID_COMMAND : FHNG_IN_COMREC_ERROR;
  fax2Drop(p, ISDN_DROPPED);
  return 0;
}

// The format holds one %s for the value; text beyond the buffer is cut.
static void rsp_text(Port* p, const char* format, const char* value) {
  char text[64];
  vorn_snprintf(text, sizeof(text), format, value);
  faxRsp(p, text);
}

static void rsp_params(Port* p, const char* prefix, const vorn_u8* params) {
  char text[48];
  fax2ParamBufToStr(p, params, text, sizeof(text));
  rsp_text(p, prefix, text);
}

/* The subaddress (or SEP) and password behind the record and its header line, when present. */
static void report_addressing(Port* p, const vorn_u8* data, int length, const char* address_rsp) {
  // Byte 15 is the length of the header line between the record and these fields.
  int at = FAX_T30_SIZE + (length > 15 ? data[15] : 0);
  const char* labels[2] = {address_rsp, "+FPW:%s"};
  for (int i = 0; i < 2 && at < length; i++) {
    // Each field is a length byte and its text: 3,'1','2','3',2,'a','b' gives 123 and then ab. A
    // length running past the record ends the search.
    int n = data[at++];
    if (n > length - at)
      break;
    char text[32];
    int m = n < (int)sizeof(text) - 1 ? n : (int)sizeof(text) - 1;
    memcpy(text, data + at, m);
    text[m] = 0;
    // Moves by the full length even when the text was cut to the buffer, so the next field is
    // found. An empty address is not reported but keeps its place before the password.
    at += n;
    if (!m)
      continue;
    DBG_TRC(("[%p:%s] detected %s<%s>", p, p->name, i ? "PWD" : "SUB", text));
    rsp_text(p, labels[i], text);
  }
}

/* The page ends toward the application: the return to control (six EOLs), which programs read
 * the page up to, then DLE ETX. */
void fax2PageEnd(Port* p) {
  static const vorn_u8 Rtc[12] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
  static const vorn_u8 wSoCl2Eop[2] = {0x10, 0x03};
  // The EOLs go through the conversion so that they follow the chosen bit order.
  fax2RxEnqueue(p, Rtc, sizeof(Rtc), 1);
  // Sent unconverted: the conversion would double the DLE and turn the end mark into data.
  fax2RxEnqueue(p, wSoCl2Eop, 2, 0);
  // Makes line_begin put an EOL ahead of the next page's first line.
  fax2Work(p)->page_begun = 0;
}

// Handles the receiving side's records by phase. Needs at least one byte, which fax2Recv ensures.
void fax2InRcvEDATA(Port* p, const vorn_u8* data, int length) {
  Fax2Context* c = ctx(p);
  Fax2Work* w = fax2Work(p);
  int code = data[0];
  char s1[16], s2[16];
  DBG_TRC(("[%p:%s] fax2InRcvEDATA: Phase:%s, Code:%s", p, p->name, fax_phase_name(c->phase, s1, 16),
           fax_code_name(code, s2, 16)));
  int sep = global_options & FAX_FORCE_SEP_SUB_PWD;
  switch (c->phase) {
    case F2_A:
      // The caller wants to fetch a document, so the roles change: it is reported as a polling
      // request, and from here on the call counts as outgoing.
      if (code == T30_DTC) {
        if (!remote_parameters(p, data, length, w->remote))
          return;
        faxRsp(p, "+FCON");
        if (sep)
          report_addressing(p, data, length, "+FPA:%s");
        rsp_text(p, "+FCIG:%s", w->remote_id);
        rsp_params(p, "+FDTC: %s", w->remote);
        atRsp(p, AT_OK);
        p->at.direction = 1;
        c->phase = F2_B;
        // Tells fax2OutRcvEDATA that the document header has not been sent yet and has to go out
        // after training.
        c->polled = 1;
      } else if (code == T30_TRAIN_OK) {
        if (!remote_parameters(p, data, length, c->neg))
          return;
        faxRsp(p, "+FCON");
        // The address is reported once in a call; fax2Init clears the flag for the next one.
        if (sep && !c->sub_reported) {
          c->sub_reported = 1;
          report_addressing(p, data, length, "+FSA:%s");
        }
        rsp_text(p, "+FTSI:%s", w->remote_id);
        rsp_params(p, "+FDCS: %s", c->neg);
        atRsp(p, AT_OK);
        c->phase = F2_B;
      }
      return;
    case F2_B:
      // The card trained again before the application answered with +FDR, so the new parameters
      // replace those reported earlier.
      if (code == T30_TRAIN_OK) {
        if (!remote_parameters(p, data, length, c->neg))
          return;
        rsp_params(p, "+FDCS: %s", c->neg);
        atRsp(p, AT_OK);
      }
      return;
    case F2_C:
      switch (code) {
        case T30_DCS:
          DBG_TRC(("[%p:%s] W: fax2InRcvEDATA: DCS, wait for TRAIN_OK", p, p->name));
          // The parameters are stored without telling the application, which hears of them after
          // T30_TRAIN_OK if at all.
          remote_parameters(p, data, length, c->neg);
          return;
        case T30_TRAIN_OK:
          DBG_TRC(("[%p:%s] W: fax2InRcvEDATA: TRAIN_OK, send spoofed +FDR", p, p->name));
          if (!remote_parameters(p, data, length, c->neg))
            return;
          // The record that fax2CmdDR would send goes out on the application's behalf, as it has
          // already given its +FDR.
          portXmit(p, c->t30, FAX_T30_SIZE, N_EDATA);
          // After EOM fax2CmdDR held CONNECT back, so it follows here. In the other cases the
          // application is already receiving data and gets no results in between.
          if (w->post_page == F2_EOM) {
            faxRsp(p, "+FCFR");
            rsp_params(p, "+FDCS: %s", c->neg);
            atRsp(p, AT_CONNECT);
            atSetState(p, AT_DATA);
          }
          return;
        case T30_EOP: case T30_MPS: case T30_EOM: {
          w->post_page = code == T30_EOP ? F2_EOP : code == T30_MPS ? F2_MPS : F2_EOM;
          // The end of the page goes out before the results and before the state leaves AT_DATA,
          // so the application sees its data closed first.
          fax2PageEnd(p);
          // fax2CmdDR takes the application's answer to this page in phase D.
          c->phase = F2_D;
          atSetState(p, AT_ESCAPE);
          UpdatePTSInfo(p, data, length);
          char text[32];
          // The lines were counted since clear_counters at the start of the page; the quality was
          // set by UpdatePTSInfo just above.
          vorn_snprintf(text, sizeof(text), "+FPTS: %d,%lu", w->quality, (unsigned long)w->lines);
          faxRsp(p, text);
          vorn_snprintf(text, sizeof(text), "+FET: %d", w->post_page);
          faxRsp(p, text);
          atRsp(p, AT_OK);
          return;
        }
        default: DBG_TRC(("[%p:%s] W: fax2InRcvEDATA: Phase:C, Code:%02x unhandled", p, p->name, code)); return;
      }
    default: DBG_TRC(("[%p:%s] W: fax2InRcvEDATA: Phase:?, Code:%02x unhandled", p, p->name, code)); return;
  }
}

// Begins the document: the negotiated parameters are needed first, because the page header takes
// its resolution and width from them.
static void out_connect(Port* p, const vorn_u8* data, int length) {
  Fax2Context* c = ctx(p);
  if (!remote_parameters(p, data, length, c->neg))
    return;
  rsp_params(p, "+FDCS: %s", c->neg);
  // Room for the document header of 20 bytes and the page header of 18.
  vorn_u8 headers[38];
  int n = InitDocuheader(headers);
  n += InitPageheader(p, c->neg, headers + n);
  // Both headers must reach the card before fax2StartPage lets the application send lines.
  portXmit(p, headers, n, N_DATA);
  fax2StartPage(p);
}

// Handles the sending side's records by phase. connect_ack marks the card's message 0x8003, which
// fax2Recv passes on without checking its length, so the first byte is read only when there is
// one.
void fax2OutRcvEDATA(Port* p, const vorn_u8* data, int length, int connect_ack) {
  Fax2Context* c = ctx(p);
  Fax2Work* w = fax2Work(p);
  int code = length > 0 ? data[0] : 0;
  char s1[16], s2[16];
  DBG_TRC(("[%p:%s] fax2OutRcvEDATA: Phase:%s, Code:%s", p, p->name, fax_phase_name(c->phase, s1, 16),
           connect_ack ? "CONNECT_ACK" : fax_code_name(code, s2, 16)));
  if (connect_ack) {
    // The first page of an ordinary call begins here, after +FDT has sent the record.
    if (c->phase == F2_B)
      out_connect(p, data, length);
    return;
  }
  switch (c->phase) {
    case F2_A: {
      // The first record is read as the remote's capabilities whatever its code. T30InfoSet later
      // copies scan time and line type from this set.
      if (!remote_parameters(p, data, length, w->remote))
        return;
      faxRsp(p, "+FCON");
      char text[FAX_ID_MAX + 16];
      vorn_snprintf(text, sizeof(text), "+FCSI:\"%s\"", w->remote_id);
      faxRsp(p, text);
      rsp_params(p, "+FDIS: %s", w->remote);
      atRsp(p, AT_OK);
      c->phase = F2_B;
      return;
    }
    case F2_B:
      if (code != T30_TRAIN_OK)
        return;
      // A polled call has had no document header yet, so it takes the same path as a connect
      // acknowledgement.
      if (c->polled) {
        if (remote_parameters(p, data, length, w->remote))
          out_connect(p, data, length);
        return;
      }
      if (!remote_parameters(p, data, length, c->neg))
        return;
      rsp_params(p, "+FDCS: %s", c->neg);
      // Training after an EOM: the next page's header already went out with +FET, so the page is
      // just opened.
      fax2StartPage(p);
      return;
    case F2_D:
      if (code == T30_MCF) {
        UpdatePTSInfo(p, data, length);
        char text[16];
        vorn_snprintf(text, sizeof(text), "+FPTS: %d", w->quality);
        faxRsp(p, text);
        // After MPS the OK lets the application send +FDT for the next page. After EOP the call
        // ends and fax2Terminate gives the results. After EOM nothing is answered until the
        // remote's DIS arrives.
        if (w->post_page == F2_MPS)
          atRsp(p, AT_OK);
        else if (w->post_page == F2_EOP)
          fax2Drop(p, ISDN_LOCAL_HANGUP);
      } else if (code == T30_DIS) {
        // Back in phase B the application's +FDT sends a new record and the parameters are
        // negotiated again.
        c->phase = F2_B;
        atRsp(p, AT_OK);
      }
      return;
    default: return;
  }
}

// Sets the delay for a result, 25 when the caller gave none. A CONNECT to a sending application
// gets 200, clears the pacing rate and is the one case that returns 1.
int fax2Delay(Port* p, const vorn_u8* response, int length, int* delay) {
  if (p->at.state != AT_ESCAPE)
    return 0;
  if (!*delay)
    *delay = 25;
  static const char connect[] = "\r\nCONNECT\r\n";
  // The whole response must match; the size less one leaves out the closing zero.
  if (outgoing(p) && length == (int)sizeof(connect) - 1 && !memcmp(response, connect, length)) {
    *delay = 200;
    p->pace_rate = 0;
    return 1;
  }
  return 0;
}

void fax2TxEmpty(Port* p) {
  if (ctx(p)->phase == F2_IDLE)
    return;
  Fax2Work* w = fax2Work(p);
  // page_done leaves its OK here while page data still waits in the ring, so the application gets
  // it once the data is gone.
  if (w->pending_rsp >= 0) {
    int code = w->pending_rsp;
    // Cleared before the result is sent, so a nested call cannot send it twice.
    w->pending_rsp = -1;
    atRsp(p, code);
  }
}

// Reports the end of a call and resets the context; it does not drop the connection.
void fax2Terminate(Port* p) {
  Fax2Context* c = ctx(p);
  Fax2Work* w = fax2Work(p);
  // Kept because the phase is overwritten before the result is chosen.
  int phase = c->phase;
  // The application is still in the middle of page data: a sender gets a CAN byte, a receiver a
  // regular end of page, so that neither waits for more.
  if (phase == F2_C) {
    atSetState(p, AT_ESCAPE);
    if (outgoing(p)) {
      static const vorn_u8 can = 0x18;
      atRspQueue(p, &can, 1);
    } else {
      fax2PageEnd(p);
    }
  }
  c->phase = F2_E;
  // The index times 2400 is the speed: 6 gives 14400. It is 0 when the call ended before a record
  // was read.
  vorn_update_fax_speed_statistics((vorn_u32)w->rate_index * 2400, c->hangup);
  // An outgoing call that ended with code 10 in phase A counts as not connected to a fax and gets
  // NO CARRIER in place of +FHNG.
  if (outgoing(p) && phase == F2_A && c->hangup == 10) {
    atRsp(p, AT_NO_CARRIER);
  } else {
    char text[16];
    vorn_snprintf(text, sizeof(text), "+FHNG: %d", c->hangup);
    faxRsp(p, text);
    atRsp(p, AT_OK);
  }
  // Comes last, since it clears the hang-up code and the phase used above.
  fax2Init(p);
}

void fax2Drop(Port* p, int cause) {
  // Reporting comes first. It leaves the phase at F2_IDLE, so a fax2Hangup that follows returns at
  // once and the end is not reported twice.
  fax2Terminate(p);
  atDrop(p, cause);
}

int fax2Hangup(Port* p) {
  Fax2Context* c = ctx(p);
  if (c->phase == F2_IDLE)
    return 0;
  // An outgoing call ended without a known cause gets 10; an incoming one keeps 0.
  if (outgoing(p) && !c->hangup)
    c->hangup = 10;
  fax2Terminate(p);
  return 0;
}

// Reasons that lead to one code. Unused places are zero, so a zero in the first place marks the
// default row.
struct hangup_row {
  vorn_u8 reasons[6];
  vorn_u8 code;
};

/* The first row holding r gives the code; the row with no reasons is the default. */
static int lookup(const hangup_row* rows, int r) {
  // The loop has no other end, so a table must close with its default row.
  for (;; rows++) {
    if (!rows->reasons[0])
      return rows->code;
    for (vorn_u8 reason : rows->reasons)
      if (reason && reason == r)
        return rows->code;
  }
}

// Turns the card's reason into a class 2 code by direction and phase. Outgoing in phase B, reason
// 13 gives 21, and reason 7, found in no row, gives the default 20. Reason 0 and F2_IDLE give 0.
static int hangup_code(int incoming, int phase, int r) {
  static const hangup_row in_a[] = {{{1}, 3}, {{0}, 1}};
  static const hangup_row in_b[] = {{{9, 10, 20, 23, 25}, 74}, {{15}, 73}, {{17, 36}, 72}, {{18}, 71}, {{0}, 70}};
  static const hangup_row in_c[] = {{{10, 37, 38, 39, 47}, 94}, {{21}, 91}, {{0}, 90}};
  static const hangup_row in_d[] = {{{15, 17, 36}, 102}, {{18}, 101}, {{0}, 100}};
  static const hangup_row out_a[] = {{{1, 19}, 11}, {{48}, 1}, {{0}, 10}};
  static const hangup_row out_b[] = {{{2, 18}, 24}, {{5}, 23}, {{8, 9, 42, 43, 49}, 27}, {{13}, 21}, {{17, 36}, 22}, {{0}, 20}};
  static const hangup_row out_c[] = {{{40}, 43}, {{0}, 40}};
  static const hangup_row out_d[] = {{{2, 18}, 51}, {{25, 31}, 56}, {{26, 32}, 52}, {{30}, 54}, {{0}, 50}};
  if (r == 0)
    return 0;
  switch (phase) {
    case F2_A: return lookup(incoming ? in_a : out_a, r);
    case F2_B: return lookup(incoming ? in_b : out_b, r);
    case F2_C: return lookup(incoming ? in_c : out_c, r);
    case F2_D: case F2_E: return lookup(incoming ? in_d : out_d, r);
    default: return 0;
  }
}

// Must run before the call is terminated: it reads the phase, and the code it stores is what
// fax2Terminate reports.
int fax2RcvNDISC(Port* p, const vorn_u8* data, int length) {
  if (!p || !data || length <= 0)
    return 0;
  int r = data[0];
  int direction = p->at.direction;
  int code = hangup_code(direction == 2, ctx(p)->phase, r);
  DBG_TRC(("[%p:%s] fax2RcvNDISC T30:%d -> FAX2:%d", p, p->name, r, code));
  // Without a direction the code is returned but not stored.
  if (!direction)
    return code;
  // Without a class 2 code the caller gets the card's own reason, and the stored code stays as it
  // was.
  if (direction == 1 && !code)
    return r;
  ctx(p)->hangup = (vorn_u8)code;
  return code;
}
