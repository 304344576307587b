// The file server: accepts calls for its number, answers request blocks, confined to the
// directory it was started in.
#pragma once
#include <cstdint>

int serve(uint8_t* b_protocol, uint8_t mode, uint16_t pvc);
// Reads the password of a protected server from its configuration file; false when there is none.
bool load_server_password(const char* file_name);
// One request block of the caller (a DATA_B3_IND), with its reply and the transfer after it.
void server_request(const uint8_t* block, int length, uint16_t flags);
// A new logical connection starts clean: no block of an earlier caller still counts.
void reset_request_state();

// The served directory: the working directory at start. False when it cannot be resolved; from
// then on nothing is served (confinement fails closed).
bool set_served_root();
// Converts a DOS path of a request to the Unix path it names inside the served directory; false
// for absolute paths, ".." components, paths that lead outside through symbolic links and names
// with control characters.
bool served_path(const char* dos_path, char* unix_path);
// Whether dir/name, an entry a search found, stays inside the served directory.
bool served_entry(const char* dir, const char* name);
// The calling party structures of the current call, answered to the NUMBER request.
extern uint8_t calling_number[64];
extern uint8_t calling_subaddress[64];
// Whether the 8-byte password field of a request block carries the configured password.
bool password_matches(const uint8_t* field);
