/*
 * Switches the terminal to single-key input and waits for CAPI messages and keys together.
 * tty_cbreak saves the settings that tty_reset restores, with ttystate telling whether there is
 * anything to restore. Once disable_stdin is set, the keyboard is left out of every wait and test.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "capi20.h"
#include "capi_device.h"
#include "dos.h"

int disable_stdin = 0;
int ttystate = 0;

namespace {
struct termios save_termios;
}

// Must not be called again before tty_reset, or the saved settings would be replaced by the
// changed ones.
int tty_cbreak() {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &save_termios) < 0) {
    std::perror("get term attributes");
    return -1;
  }
  t = save_termios;
  t.c_lflag &= tcflag_t(~(ECHO | ICANON));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) < 0) {
    std::perror("set term attributes");
    return -1;
  }
  ttystate = 2;
  return 0;
}

int tty_reset() {
  if (ttystate != 1 && ttystate != 2) return 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &save_termios) < 0) {
    std::perror("set term attributes");
    return -1;
  }
  ttystate = 0;
  return 0;
}

void Poll(uint16_t* pending, int keyboard) {
  if (*pending) return;
  pollfd fds[2] = {{capi_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  nfds_t count = keyboard && !disable_stdin ? 2 : 1;
  // A message already taken off the device needs no wait, only a look at the keyboard.
  int timeout = capi_device_pending(capi_fd) ? 0 : -1;
  if (poll(fds, count, timeout) < 0) {
    std::printf("I: Poll Interrupted (%d)\n", errno);
    return;
  }
  // Only CAPI activity raises pending. A key press ends the wait with pending still 0, so the
  // caller has to check dos_kbhit.
  if (capi_device_pending(capi_fd) || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ++*pending;
}

int dos_kbhit() {
  if (disable_stdin) return 0;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A hang-up counts as a key so that dos_getch gets to read the end of input.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) ? 1 : 0;
}

int dos_getch() {
  unsigned char c;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return c;
  // End of input: there is no keyboard to wait for any more.
  disable_stdin = 1;
  return -1;
}

void dos_init(int, char**) {}

void dos_exit(int code) {
  std::fflush(stdout);
  std::exit(code);
}

void check_break(int) {}
