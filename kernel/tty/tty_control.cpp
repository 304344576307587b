/* The control tty's command language: a port number, a colon and a command. */
#include <string.h>

#include "tty_dev.h"
#include "tty_module.h"
#include "vorn_dbg.h"

/* The command and a CR as one AT line. A command longer than "at" and the scanner's 63 bytes is
 * cut right after its 64th byte, which the scanner refuses as too long: either way exactly one
 * line runs and the scanner is left waiting for the next one. */
static int run_at_line(Port* p, const char* command) {
  char line[2 + AT_LINE_MAX + 1];
  int n = str_len(command);
  if (n > 2 + AT_LINE_MAX)
    n = 2 + AT_LINE_MAX;
  memcpy(line, command, n);
  line[n++] = '\r';
  p->internal_cmd = 1;
  p->result_word = -1;
  atWrite(p, reinterpret_cast<const vorn_u8*>(line), n);
  p->internal_cmd = 0;
  return p->result_word == 0 ? 0 : -1;
}

int process_control_tty_command(char* text, char* output, int output_size) {
  char* colon = str_chr(text, ':');
  if (!colon)
    return -1;
  *colon = 0;
  int index = str_2_int(text);
  if (index < 1 || index > Channel_Count || !ser_devs)
    return -1;
  ser_dev* d = &ser_devs[index];
  if (d->state != SER_OPEN || !d->port || !d->tty || d->tty->closing)
    return -1;
  char* command = colon + 1;
  for (char* c = command; *c; c++) {
    if (*c == '\r' || *c == '\n') {
      *c = 0;
      break;
    }
  }
  Port* p = d->port;
  DBG_TRC(("[%p:%s] control (%s)", p, p->name, command));
  int state = p->at.state;
  if (!str_cmp(command, "dcd"))
    return state != AT_COMMAND ? 0 : -1;
  if (!str_cmp(command, "status") && output) {
    int n = vorn_snprintf(output, output_size, "DCD %s ", d->last_dcd ? "ON" : "OFF");
    n += vorn_snprintf(output + n, output_size - n, "%s (%d)", atState(state), state);
    return n;
  }
  if (!str_cmp(command, "open"))
    return 0;
  if (command[0] == 'z' || command[0] == 'h') {
    const char* none = "";
    atHangup(p, &none);
    if (command[0] == 'z')
      atReset(p, command + 1);
    if (state != AT_COMMAND)
      atRsp(p, AT_NO_CARRIER);
    return 0;
  }
  if (!str_cmp(command, "dtr")) {
    vorn_u32 out = 0;
    PortEscapeFunction(p, 6, 0, &out);
    return 0;
  }
  if (command[0] == 'a' && command[1] == 't' && state == AT_COMMAND)
    return run_at_line(p, command);
  return -1;
}
