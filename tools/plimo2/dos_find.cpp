/*
 * Searches a directory in the DOS find-first/find-next manner. find_f converts and splits the
 * path, opens the directory and returns the first match; find_n goes on from there. Both use the
 * single global dos_info, so a new find_f ends the previous search and overwrites the record it
 * returned.
 */
#include <sys/stat.h>

#include <cstring>

#include "dos.h"

dos_search dos_info = {nullptr, 0, 0, "", "", "", {}};
dos_find_record* dos_info_p = nullptr;

namespace {

void set_dos_info(const char* name, const struct stat& st) {
  dos_find_record& r = dos_info.record;
  r.attrib = S_ISDIR(st.st_mode) ? 0x10 : 0;
  unix_to_dos_time(st.st_mtime, &r.date, &r.time);
  // Only the low 32 bits of the size are kept.
  r.size = uint32_t(st.st_size);
  unix_to_dos_fname(r.name, name);
  std::strcpy(dos_info.real_name, name);
}

dos_find_record* scan_directory() {
  while (dos_info.dir) {
    dirent* entry = readdir(dos_info.dir);
    if (!entry) break;
    const char* name = entry->d_name;
    bool matches = dos_info.wildcard ? wildmatch(dos_info.pattern, name) : std::strcmp(dos_info.pattern, name) == 0;
    // This length check also bounds the copies into full and real_name.
    if (!matches || std::strlen(dos_info.path) + 1 + std::strlen(name) > DOS_PATH_MAX) continue;
    char full[DOS_PATH_MAX + 2];
    std::strcpy(full, dos_info.path);
    std::strcat(full, "/");
    std::strcat(full, name);
    struct stat st;
    if (stat(full, &st) != 0) break;
    // Directories are reported only when attr_mask is non-zero, whichever bits are set.
    if (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && dos_info.attr_mask)) {
      set_dos_info(name, st);
      return dos_info_p = &dos_info.record;
    }
  }
  return dos_info_p = nullptr;
}

}  // namespace

dos_find_record* find_f(const char* dos_path, uint8_t attr_mask) {
  if (dos_info.dir) closedir(dos_info.dir);
  std::memset(&dos_info, 0, sizeof dos_info);
  dos_info_p = nullptr;
  dos_info.attr_mask = attr_mask;
  char path[DOS_PATH_MAX + 1];
  if (!dos_to_unix_pathname(dos_path, path)) return nullptr;
  split_name(path, dos_info.path, dos_info.pattern);
  // Wildcards work in the last component only; dir is still null here, so find_n finds nothing
  // either.
  if (std::strchr(dos_info.path, '*')) return nullptr;
  dos_info.wildcard = std::strpbrk(dos_info.pattern, "*?") != nullptr;
  dos_info.dir = opendir(dos_info.path);
  return scan_directory();
}

dos_find_record* find_n() { return scan_directory(); }

void dos_entry_bytes(const dos_find_record* r, uint8_t* out) {
  out[0] = uint8_t(r->time);
  out[1] = uint8_t(r->time >> 8);
  out[2] = uint8_t(r->date);
  out[3] = uint8_t(r->date >> 8);
  // Low byte first on any host: size 0x12345 goes out as 45 23 01 00.
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(r->size >> (8 * i));
  std::memcpy(out + 8, r->name, sizeof r->name);
}
