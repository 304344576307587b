/* +iQ and +iK: the adapter and the channel a port dials out on and takes calls from. */
#include <string.h>

#include "at.h"
#include "isdn.h"
#include "port.h"
#include "vorn_dbg.h"

static vorn_u32 get32(const vorn_u8* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | ((vorn_u32)at[3] << 24); }
static void put32(vorn_u8* at, vorn_u32 v) {
  for (int i = 0; i < 4; i++)
    at[i] = (vorn_u8)(v >> (8 * i));
}

/* A binding letter: A both ways, O outgoing, I incoming. */
static int binds_out(char letter) { return letter == 'a' || letter == 'o'; }
static int binds_in(char letter) { return letter == 'a' || letter == 'i'; }

/* Adapter n (0: any) for the directions the letter names; both channel bindings are cleared. */
int vorn_bind_port(AtSettings* s, char letter, const char** digits) {
  int n = atNumArg(digits);
  if ((!binds_out(letter) && !binds_in(letter)) || n < 0 || n > isdn_get_num_adapters())
    return -1;
  if (binds_out(letter))
    put32(s->p + P_ADAPTER_OUT, n);
  if (binds_in(letter))
    put32(s->p + P_ADAPTER_IN, n);
  put32(s->p + P_CHANNEL_OUT, 0);
  put32(s->p + P_CHANNEL_IN, 0);
  return 0;
}

/* Channel n (0: any) of the adapters bound for the directions the letter names. */
int vorn_bind_port_to_channel(AtSettings* s, char letter, const char** digits) {
  int n = atNumArg(digits);
  if ((!binds_out(letter) && !binds_in(letter)) || n < 0)
    return -1;
  for (int direction = 0; direction < 2; direction++) {
    if (!(direction ? binds_in(letter) : binds_out(letter)))
      continue;
    int adapter = (int)get32(s->p + (direction ? P_ADAPTER_IN : P_ADAPTER_OUT));
    if (!adapter || isdn_get_adapter_channel_count(adapter) < n)
      return -1;
  }
  if (binds_out(letter))
    put32(s->p + P_CHANNEL_OUT, n);
  if (binds_in(letter))
    put32(s->p + P_CHANNEL_IN, n);
  return 0;
}

static void show_adapters(Port* p, AtSettings* s) {
  char* text = p->at.scratch;
  const int size = (int)sizeof(p->at.scratch);
  int n = vorn_snprintf(text, size, "ADAPTERS        : %02d\n", isdn_get_num_adapters());
  const char* titles[] = {"CALL OUT ADAPTER", "CALL IN  ADAPTER"};
  for (int direction = 0; direction < 2; direction++) {
    int adapter = (int)get32(s->p + (direction ? P_ADAPTER_IN : P_ADAPTER_OUT));
    if (adapter)
      n += vorn_snprintf(text + n, size - n, "%s: %02d\n", titles[direction], adapter);
    else
      n += vorn_snprintf(text + n, size - n, "%s: %s\n", titles[direction], "any");
  }
  atRspStr(p, text);
}

static void show_channels(Port* p, AtSettings* s) {
  char* text = p->at.scratch;
  const int size = (int)sizeof(p->at.scratch);
  const char* adapters[] = {"CALL OUT ADAPTER", "CALL IN  ADAPTER"};
  const char* channels[] = {"CALL OUT CHANNEL", "CALL IN  CHANNEL"};
  int n = 0;
  for (int direction = 0; direction < 2; direction++) {
    int adapter = (int)get32(s->p + (direction ? P_ADAPTER_IN : P_ADAPTER_OUT));
    if (adapter)
      n += vorn_snprintf(text + n, size - n, "%s: %02d CHANNELS: %02d\n", adapters[direction], adapter,
                         isdn_get_adapter_channel_count(adapter));
    else
      n += vorn_snprintf(text + n, size - n, "%s: any\n", adapters[direction]);
  }
  for (int direction = 0; direction < 2; direction++) {
    int adapter = (int)get32(s->p + (direction ? P_ADAPTER_IN : P_ADAPTER_OUT));
    int channel = (int)get32(s->p + (direction ? P_CHANNEL_IN : P_CHANNEL_OUT));
    if (adapter && channel)
      n += vorn_snprintf(text + n, size - n, "%s: %02d\n", channels[direction], channel);
    else
      n += vorn_snprintf(text + n, size - n, "%s: any\n", channels[direction]);
  }
  atRspStr(p, text);
}

/* "=X n" with an optional ';' behind, handed to the binding. */
static int bind_option(AtSettings* s, const char** c, int (*bind)(AtSettings*, char, const char**)) {
  char letter = (*c)[0];
  if (!letter)
    return AT_ERROR;
  (*c)++;
  if (bind(s, letter, c))
    return AT_ERROR;
  if (**c == ';')
    (*c)++;
  return AT_OK;
}

/* +iQ: =1 writes the adapters' state to the trace (and answers ERROR, as it always has); =? shows
 * the bindings; =A n, =O n, =I n bind. */
int atPlusIQ(Port* p, AtSettings* s, const char** c) {
  if (**c != '=')
    return AT_ERROR;
  (*c)++;
  if (**c == '1') {
    (*c)++;
    print_adapter_status();
    return AT_ERROR;
  }
  if (**c == '?') {
    (*c)++;
    show_adapters(p, s);
    return AT_OK;
  }
  return bind_option(s, c, vorn_bind_port);
}

/* +iK: =? shows the channel bindings; =A n, =O n, =I n bind. */
int atPlusIK(Port* p, AtSettings* s, const char** c) {
  if (**c != '=')
    return AT_ERROR;
  (*c)++;
  if (**c == '?') {
    (*c)++;
    show_channels(p, s);
    return AT_OK;
  }
  return bind_option(s, c, vorn_bind_port_to_channel);
}
