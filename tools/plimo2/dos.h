// The DOS-style runtime the transfer protocol is written against: DOS paths, DOS dates and times,
// 8.3 names, a find-first/find-next directory search with DOS wildcards, and the keyboard.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

constexpr int DOS_PATH_MAX = 255;

// The entry found last. Time, date, size and name travel on the wire as 24 bytes in this order.
struct dos_find_record {
  uint8_t attrib;  // 0x10 directory, 0 file
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[16];   // 8.3 form, NUL-terminated
};
constexpr int DOS_ENTRY_BYTES = 24;

struct dos_search {
  DIR* dir;
  int wildcard;
  uint8_t attr_mask;
  char path[DOS_PATH_MAX + 1];     // directory, Unix form
  char pattern[DOS_PATH_MAX + 1];
  char real_name[DOS_PATH_MAX + 1];  // the found entry's name on disk
  dos_find_record record;
};

extern dos_search dos_info;
extern dos_find_record* dos_info_p;
extern int disable_stdin;
extern int ttystate;

int tty_cbreak();
int tty_reset();
void Poll(uint16_t* pending, int keyboard);
int dos_kbhit();
// Reads one key; -1 when the keyboard is gone (and then no longer tested).
int dos_getch();
void dos_init(int argc, char** argv);
[[noreturn]] void dos_exit(int code);
void check_break(int);

void unix_to_dos_pathname(char* path);
// False when the converted path would not fit the output (DOS_PATH_MAX characters).
bool dos_to_unix_pathname(const char* dos_path, char* out);
int dos_unlink(const char* dos_path);
int dos_mkdir(const char* dos_path);
int dos_rmdir(const char* dos_path);
FILE* dos_fopen(const char* dos_path, const char* mode);

void unix_to_dos_time(time_t t, uint16_t* date, uint16_t* time);
time_t dos_to_unix_time(uint16_t date, uint16_t time, time_t* t);
uint32_t get_file_td();
int set_file_td(const char* path, uint32_t td);

void unix_to_dos_fname(char* out, const char* name);
const char* get_file_name(const char* path);
void split_name(const char* path, char* dir, char* name);
int wildmatch(const char* pattern, const char* name);

dos_find_record* find_f(const char* dos_path, uint8_t attr_mask);
dos_find_record* find_n();
// The entry's time, date, size and name as they go on the wire.
void dos_entry_bytes(const dos_find_record* record, uint8_t* out);
