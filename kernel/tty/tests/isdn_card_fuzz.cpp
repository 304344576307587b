// The driver's ISDN layer under a card that indicates anything: call offers with any elements,
// INFO, HANGUP with any cause, network connects, disconnects and data of any length, and answers
// any return code but OK_FC, interleaved with what two ports do (AT lines, data, reads, closing, DTR)
// and with time. Set up once on the stand-in kernel, on virtual time, over one card of two channels
// that answers every request at once. After each input the ports close and the network clears every
// call: each channel must come back to idle with nothing left with the card.
//
// An input is a list of operations, each a byte (its kind in the low three bits) and its
// arguments:
//   0 signalling indication  channel, code, length, data    1 network indication (the same)
//   2 return code of the card's next answer (not OK_FC)     3 port write: port, length, bytes (at
//                                                             most 2048, as the tty hands them)
//   4 port command from the table below: port, index        5 time: ticks
//   6 port read: port                                        7 port closed and opened again, or
//                                                              its DTR dropped (bit 1): port
// A length byte from 0xF0 on takes one more byte: its low four bits and that byte count 4 bytes
// each beyond 240 (up to 16620). Data shorter than their length are repeated to it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <vector>

#include <linux24/sched.h>
#include <linux24/semaphore.h>

#include "card/core.h"
#include "isdn.h"
#include "kernel/sim.h"
#include "port.h"
#include "tty_module.h"

namespace {

const char* const commands[] = {"ATD100\r",  "ATD200|12\r", "ATA\r",        "ATH\r",         "+++",
                                "ATO\r",     "ATZ\r",       "ATS0=1\r",     "ATS0=0\r",      "AT&F\r",
                                "ATX0V0\r",  "AT#CID=5\r",  "ATS128?\r",    "ATZ13\r",       "AT+FCLASS=1\r",
                                "ATZ9\r",    "ATZ11\r",     "ATZ19\r",      "ATZ16\r",       "ATZ6\r",
                                "ATZ8\r",    "ATZ12\r",     "ATZ17\r",      "AT+FCLASS=2\r", "ATS253=17H\r",
                                "AT\\T10\r", "ATZ14\r",     "AT+iA100\r",   "ATZ2\r",        "ATZ15\r",
                                "AT&D1\r",   "AT&D3\r",     "AT+FCLASS=0\r", "ATS254=2\r",   "+++AT\r"};
constexpr int command_count = sizeof(commands) / sizeof(commands[0]);

constexpr int channels = 2;
constexpr int ports = 2;
constexpr unsigned long ticks_per_input = 300;
constexpr size_t write_max = 2048;  // the most the tty hands a port at once

vsim::CoreDriver* core;
vsim::Card* card;
vorn_request_fn card_request;
Port* port[ports];
std::optional<vorn_u8> scripted;  // the card's next answer to a request

// The card's request function as the driver has it: a scripted answer goes with the next request.
void request(vorn_entity* e) {
  if (e->Req && scripted) {
    card->answer_next_with(*scripted);
    scripted.reset();
  }
  card_request(e);
}

template <typename Fn>
void locked(Fn fn) {
  vsim::run("fuzz", [&] {
    unsigned long saved = quarn_splimp();
    fn();
    quarn_splx(saved);
  });
  vsim::settle();
}

void open_ports() {
  locked([] {
    for (int i = 0; i < ports; i++) {
      char name[16] = "VoPort1";
      name[6] = (char)('1' + i);
      int error = 0;
      port[i] = PortOpen(name, &error, "", 5);
      if (!port[i])
        abort();
    }
  });
}

// As the tty's last close lets go of its port: hung up first.
void close_port(int i) {
  locked([i] {
    const char* none = "";
    atHangup(port[i], &none);
    PortClose(port[i]);
  });
}

void drop_dtr(int i) {
  locked([i] {
    vorn_u32 out = 0;
    PortEscapeFunction(port[i], 6, 0, &out);
  });
}

void set_up() {
  core = new vsim::CoreDriver();
  card = &core->add_card({.type = 0x05, .channels = channels, .logical_number = 0});
  vorn_adapter_descriptor d = card->descriptor();
  card_request = d.request;
  d.request = request;
  flat_descriptor[0] = d;
  flat_descriptor_length = 1;
  Channel_Count = channels;
  vsim::run("insmod", [] {
    if (vorn_start_main_dpc() != 0)
      abort();
    dpc_init_complete = 1;
    if (VoPort_Dynamic_Init(1, ports + 1) != 0)
      abort();
  });
  vsim::settle();
  open_ports();
}

// No call, nothing with the card or waiting for it, no port.
bool idle(isdn_channel* ch) {
  return ch->state == C_IDLE && ch->sig.Id && ch->net.Id == NET_ID_UNASSIGNED && !ch->sig_busy && !ch->net_busy &&
         !ch->net_rc && !ch->assign_sent && !ch->port && !queuePeekMsg(&ch->sQ, nullptr) &&
         !queuePeekMsg(&ch->xQ, nullptr);
}

void check_bounds() {
  for (isdn_channel* ch = Machine.channels; ch < Machine.channels_end; ch++)
    if (ch->state > C_DATA_DISC_X || ch->xQ.count > XQ_SIZE || ch->sQ.count > SQ_SIZE)
      abort();
  for (Port* p : port)
    if (p->at.state > AT_ESCAPE || p->QInCount > p->QInSize || p->rx_read >= p->QInSize ||
        p->rx_write >= p->QInSize || p->tx_ring.count > PORT_TX_RING_SIZE)
      abort();
}

// The network clears whatever is left; the channels must all come back.
void clear_calls() {
  scripted.reset();
  for (int i = 0; i < ports; i++)
    close_port(i);
  for (int round = 0; round < 50; round++) {
    bool all = true;
    for (isdn_channel* ch = Machine.channels; ch < Machine.channels_end; ch++) {
      if (idle(ch))
        continue;
      all = false;
      if (ch->sig.Id && ch->state != C_INIT)
        card->indicate(ch->sig.Id, HANGUP, 0, {});
    }
    // The card holds a signalling entity of each channel, and nothing else.
    if (all && card->entities(DSIG_ID).size() == channels && card->entities(NL_ID).empty()) {
      open_ports();
      card->clear_transcript();
      vsim::clear_kernel_log();
      return;
    }
    vsim::advance(1);
  }
  abort();
}

struct Reader {
  const uint8_t* data;
  size_t size;
  bool more() const { return size > 0; }
  uint8_t byte() {
    if (!size)
      return 0;
    size--;
    return *data++;
  }
  size_t length() {
    size_t n = byte();
    return n < 0xF0 ? n : 0xF0 + (((n & 0x0F) << 8 | byte()) << 2);
  }
  // `n` bytes: what the input has of them, repeated.
  std::vector<vorn_u8> bytes(size_t n) {
    size_t have = n < size ? n : size;
    std::vector<vorn_u8> out(n);
    for (size_t at = 0; at < n && have; at += have)
      memcpy(out.data() + at, data, n - at < have ? n - at : have);
    data += have;
    size -= have;
    return out;
  }
};

void indicate(Reader& in, bool net) {
  isdn_channel* ch = &Machine.channels[in.byte() % channels];
  vorn_u8 code = in.byte();
  std::vector<vorn_u8> data = in.bytes(in.length());
  vorn_u8 id = net ? ch->net.Id : ch->sig.Id;
  if (net ? id == NET_ID_UNASSIGNED : !id)
    return;
  card->indicate(id, code, 0, std::move(data));
  vsim::settle();
}

void write(int i, const vorn_u8* data, size_t length) {
  locked([&] {
    int written = 0;
    PortWrite(port[i], data, (int)length, &written);
  });
}

void read(int i) {
  locked([i] {
    vorn_u8 buffer[512];
    int n = 0;
    while (PortRead(port[i], buffer, sizeof(buffer), &n) && n > 0) {
    }
  });
}

void run(Reader in) {
  unsigned long ticks = 0;
  while (in.more()) {
    uint8_t op = in.byte();
    switch (op & 7) {
      case 0: indicate(in, false); break;
      case 1: indicate(in, true); break;
      case 2: {
        // Not OK_FC: the card owes a flow-controlled request a later answer this card never gives.
        vorn_u8 rc = in.byte();
        if (rc != OK_FC)
          scripted = rc;
        break;
      }
      case 3: {
        int i = in.byte() % ports;
        size_t length = in.length();
        std::vector<vorn_u8> bytes = in.bytes(length < write_max ? length : write_max);
        if (!bytes.empty())
          write(i, bytes.data(), bytes.size());
        break;
      }
      case 4: {
        int i = in.byte() % ports;
        const char* line = commands[in.byte() % command_count];
        write(i, reinterpret_cast<const vorn_u8*>(line), strlen(line));
        break;
      }
      case 5: {
        unsigned long n = 1 + in.byte() % 64;
        n = n < ticks_per_input - ticks ? n : ticks_per_input - ticks;
        ticks += n;
        vsim::advance(n);
        break;
      }
      case 6: read(in.byte() % ports); break;
      case 7: {
        uint8_t how = in.byte();
        int i = how % ports;
        if (how & 2) {
          drop_dtr(i);
          break;
        }
        close_port(i);
        locked([i] {
          int error = 0;
          if (PortOpen(port[i]->name, &error, "", 5) != port[i])
            abort();
        });
        break;
      }
    }
    check_bounds();
  }
  clear_calls();
}

// One kernel thread plays the card, the applications and the clock: no hand-over between threads
// until an input is done.
semaphore input_ready;
Reader input;

int player(void*) {
  for (;;) {
    down(&input_ready);
    run(input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!core) {
    set_up();
    sema_init(&input_ready, 0);
    vsim::run("fuzz", [] { kernel_thread(player, nullptr, 0); });
  }
  input = Reader{data, size};
  vsim::run("fuzz", [] { up(&input_ready); });
  vsim::settle();
  return 0;
}
