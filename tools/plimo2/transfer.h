// The request/reply protocol inside DATA_B3 blocks and the client operations built on it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>

constexpr int REQ_SIZE = 64;
constexpr int REQ_PATH = 1;        // 50 bytes: path, NUL-terminated
constexpr int REQ_PATH_SIZE = 50;
constexpr int REQ_TD = 52;         // packed DOS date and time
constexpr int REQ_PASSWORD = 56;   // 8 bytes
constexpr int DIR_ENTRY_SIZE = 26;
constexpr int TRANSFER_BUFFER = 8192;
constexpr int PATH_BUFFER = 512;   // local names and masks built by fname

extern uint8_t req[REQ_SIZE];
extern uint32_t td;
extern FILE* stream;
extern uint8_t buffer[TRANSFER_BUFFER];
extern long total;
extern time_t start_time;
// The name a 64-byte rejection carried: the file of a sequence the server could not send or delete.
extern char refused_file[REQ_PATH_SIZE + 1];

// Sends one DATA_B3 block on the logical connection.
int send_block(const void* data, int length, unsigned flags);
int request(char* path, uint8_t code);
// Says that a remote path does not fit a request block; result code 1, gives 5 (refused).
int refuse_long_path();
int x_data();
int r_data();
// r_data in its two steps, so that a received file is in place before its sender hears so: the
// file's blocks into `stream`, then the closing block. A file that cannot be written gives 8 at
// once, or, `to_the_last`, after its last block has been taken, so that the closing block can
// still follow and keep both sides in step.
int r_data_blocks(bool to_the_last);
int r_data_close();
int x_dir(const char* pattern);
int r_dir();
// Opens the first file matching pattern after skipping `skip` matches. When a match exists but
// cannot be opened, gives null with *unopenable set; the bare found name is left in pattern.
FILE* xopen(char* pattern, int skip, bool* unopenable);
int xdel(char* pattern, int skip);
// The target name of the DOS COPY rule; null when it would not fit out_size bytes.
char* fname(const char* name, const char* mask, char* out, size_t out_size);
void print_transfer_rate(long bytes, const char* word);

int transmit(const char* remote_mask, const char* local_pattern);
// With `commands_follow` (an interpreter's session) a file that cannot be written is still taken
// to its end and closed, so that the connection serves the next command; otherwise the receive
// ends at once, as the call is cleared next.
int receive(const char* remote_pattern, const char* local_mask, bool commands_follow);
int dir(const char* heading, const char* pattern);
int num(const char*, const char*);
int del(const char* pattern, const char*);
int md(const char* path, const char*);
int rd(const char* path, const char*);

// Received files go to a temporary name beside the target (".plimo2-" and the process id) and
// replace it only when complete: an existing file takes the new content and keeps its mode and
// links. The temporary file goes when SIGINT or SIGTERM ends the process; those of processes
// that have ended are removed by the next open in their folder or by clean_stale_received.
FILE* open_received(const char* unix_path, char* temp_path);
bool commit_received(const char* temp_path, const char* unix_path, uint32_t file_td);
void discard_received(const char* temp_path);
void clean_stale_received(const char* dir);
