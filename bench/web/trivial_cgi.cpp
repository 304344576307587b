// The yardstick of the web server benchmark: reads the request head and answers "ok".
#include <cstdio>
#include <cstring>

int main() {
  char line[10000];
  while (fgets(line, sizeof(line), stdin) != nullptr && strcmp(line, "\r\n") != 0 && strcmp(line, "\n") != 0) {
  }
  fputs("HTTP/1.0 200 Ok\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nok\n", stdout);
  return 0;
}
