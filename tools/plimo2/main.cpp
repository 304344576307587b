/*
 * Starts the program, registers with CAPI and runs a single command, either as a server or over a
 * call it places. The steps depend on each other: the command line sets the packet size, the
 * packet size fixes the buffer sizes, and registration needs those. The exit status is returncode,
 * whichever step set it last.
 */
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "command_line.h"
#include "dos.h"
#include "interpreters.h"
#include "plimo2.h"
#include "server.h"
#include "transfer.h"

namespace {

void run_command(const command_line& cl) {
  if (!cl.isdn_number[0]) {
    if (!is_server_command(cl.command)) return;
    // The password must be loaded before serving starts; without one the server does not run.
    if (cl.protected_server) {
      if (!load_server_password(cl.config_file)) {
        std::printf("Error: no password in the configuration file\n");
        returncode = 1;
        return;
      }
      security_enabled = 1;
    }
    serve(cl.server_b_protocol, cl.server_mode, cl.pvc);
    return;
  }
  if (connect(cl.pvc, cl.isdn_number) == 0) {
    // dir is called directly because it takes the heading, which the table's operations have no
    // parameter for.
    if (std::strcmp(commands[cl.command].name, "dir") == 0) dir(cl.heading, cl.remote_path);
    else commands[cl.command].operation(cl.remote_path, cl.own_file);
  } else if (returncode == 0) {
    // The call was cleared without a cause worth a code of its own: still a failure.
    returncode = 4;
  }
  // Reached after a failed connect as well.
  disconnect();
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("PLIMO2 for Linux, Build  \n\n");
  dos_init(argc, argv);
  if (VORN_CAPI_GET_VERSION() != 0x0200) {
    std::printf("Common-ISDN-API not installed !\n");
    dos_exit(1);
  }
  std::printf("Common-ISDN-API 2.0\n");
  if (argc < 2) {
    usage();
    dos_exit(1);
  }
  command_line cl;
  if (!parse_command_line(argc, argv, &cl)) dos_exit(returncode);
  if (packet_size < 80) packet_size = 128;
  if (packet_size > 2048) packet_size = 2048;
  // The largest multiple of the packet size that fits, so a full buffer splits into whole packets.
  buffer_size = TRANSFER_BUFFER - TRANSFER_BUFFER % packet_size;
  if (!check_controller()) dos_exit(returncode);
  // At most seven buffers: a packet size of 128 gives 7, 512 gives 4 and 2048 gives 1.
  max_data_buffers = uint16_t(2096 / packet_size > 7 ? 7 : 2096 / packet_size);
  if (!VORN_CAPI_REGISTER(2000, 1, max_data_buffers, packet_size, &appl_id)) {
    std::printf("CAPI_REGISTER Error !\n");
    returncode = 2;
    dos_exit(returncode);
  }
  const uint8_t empty_struct[1] = {0};
  capi_sendf(appl_id, LISTEN_REQ, Controller, Number++, "dddss", 0x52u, 0u, 0u, empty_struct, empty_struct);
  wait_for(LISTEN_CONF, 0);
  std::fflush(stdout);
  run_command(cl);
  VORN_CAPI_RELEASE(appl_id);
  dos_exit(returncode);
}
