// Writes the administrator password of a document root as a salted crypt(3) hash.
// Usage: vorn_httpd_passwd DOCROOT, with the password as the first line of standard input.
#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

static const size_t passwordMinLength = 7;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DOCROOT < password\n", argv[0]);
    return 2;
  }
  std::string password;
  std::getline(std::cin, password);
  // A line that ends in CR LF still has its CR after getline, and it would become part of the
  // hashed password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() < passwordMinLength) {
    fprintf(stderr, "the password needs at least %zu characters\n", passwordMinLength);
    return 1;
  }
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof(salt)) == nullptr) {
    perror("crypt_gensalt");
    return 1;
  }
  crypt_data data{};
  const char* hash = crypt_r(password.c_str(), salt, &data);
  // crypt_r can report failure as null or as a string that starts with an asterisk, which must not
  // be stored.
  if (hash == nullptr || hash[0] == '*') {
    perror("crypt");
    return 1;
  }
  std::string dir = std::string(argv[1]) + "/login";
  // The result is ignored because the directory may exist already; if it is missing, the open
  // below fails.
  mkdir(dir.c_str(), 0700);
  std::string temporary = dir + "/login.new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The mode given to open does not change a login.new that already exists, so fchmod sets it.
  if (fd < 0 || fchmod(fd, 0600) != 0) {
    perror(temporary.c_str());
    return 1;
  }
  std::string line = std::string(hash) + "\n";
  bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close runs first, whatever the write gave, and the rename comes last, so login is replaced
  // only after a complete write.
  if (close(fd) != 0 || !written || rename(temporary.c_str(), (dir + "/login").c_str()) != 0) {
    perror(temporary.c_str());
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
