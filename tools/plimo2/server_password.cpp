#include <crypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server.h"

namespace {
// The configured password as a crypt(3) hash; the clear password is kept nowhere.
char password_hash[256];
}

// The configuration file holds a line "password=<crypt(3) hash>"; "#" starts a comment line.
bool load_server_password(const char* file_name) {
  if (!file_name || !*file_name) {
    const char* configured = std::getenv("PLIMO2_CONFIG");
    file_name = configured && *configured ? configured : "/etc/plimo2.cfg";
  }
  FILE* file = std::fopen(file_name, "r");
  password_hash[0] = '\0';
  if (!file) return false;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strncmp(line, "password=", 9) == 0 && std::strlen(line + 9) < sizeof password_hash) {
      std::strcpy(password_hash, line + 9);
    }
  }
  std::fclose(file);
  return password_hash[0] != '\0';
}

bool password_matches(const uint8_t* field) {
  char candidate[9] = {};
  std::memcpy(candidate, field, 8);
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* hashed = crypt_r(candidate, password_hash, &data);
  return hashed && hashed[0] != '*' && std::strcmp(hashed, password_hash) == 0;
}
