// The command line of plimo2: options, the one command, the ISDN address and the files.
#pragma once
#include <cstdint>

#include "plimo2.h"

struct plimo2_command {
  const char* name;
  int file_arguments;  // 0 none, 1 a remote path, 2 a remote path and an own file
  int (*operation)(const char* remote, const char* own);
};
extern const plimo2_command commands[];

struct command_line {
  int command;                            // index into commands, 0 none
  char isdn_number[ISDN_NUMBER_MAX + 1];
  char remote_path[REMOTE_PATH_MAX + 1];
  const char* heading;
  const char* own_file;
  bool password_given;
  bool protected_server;
  const char* config_file;
  uint8_t* server_b_protocol;
  uint8_t server_mode;
  uint16_t pvc;
  bool remote_path_given;
};

bool is_server_command(int command);
void usage();
// Reads every argument; prints and gives false (result code 1) on a usage error.
bool parse_command_line(int argc, char** argv, command_line* cl);
// Asks the profiles and checks the controller; prints and gives false (result code 2) on failure.
bool check_controller();
