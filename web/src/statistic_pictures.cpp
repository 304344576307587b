/*
 * Prepares picture files for the pages: it draws "not available" charts and hands out unique name
 * beginnings for one request's pictures. Asking for such a name also deletes outdated pictures of
 * the same kind.
 */
#include "statistic_pictures.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "session.h"

#include "vorn_pictures.h"
#include "vorn_exception.h"

void vorn_create_default_statistic_pictures(const char* title, const char* text, const char* dir, const char* file) {
  std::string picture = std::string(dir) + file;
  // Drawing may fail without setting errno; clearing it keeps an older error out of the exception.
  errno = 0;
  if (vorn_draw_not_available_chart(title, text, picture.c_str()) != 0)
    VORN_THROW("src/value", vornExcFileNotFound, errno, picture.c_str());
}

std::string vorn_request_pictures(const char* dir, const char* kind) {
  std::string start = std::string(kind) + "-";
  if (DIR* folder = opendir(dir)) {
    time_t now = time(nullptr);
    while (struct dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name.compare(0, start.size(), start) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".jpg") != 0)
        continue;
      std::string picture = std::string(dir) + name;
      struct stat status;
      // lstat does not follow links, so only regular files in the folder itself are removed.
      if (lstat(picture.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          now - status.st_mtime > vornPictureKeepSeconds)
        unlink(picture.c_str());
    }
    closedir(folder);
  }
  std::string random = vorn_new_session_token();
  if (random.empty()) VORN_THROW("src/value", vornExcNoMemory, errno, "no random picture name");
  // For dir "pics/" and kind "day" this gives "pics/day-", 16 hex digits and "-". dir must bring
  // its own slash.
  return std::string(dir) + start + random.substr(0, 16) + "-";
}
