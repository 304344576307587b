// The core driver's device entries. Where the driver is played by a host program, its entries are
// Unix sockets; these few functions meet that difference so that everything above them stays the same.
#pragma once

#include <sys/types.h>

// Opens path like open(2); a Unix socket is connected instead (SOCK_SEQPACKET, blocking, so that an
// answer is read when it comes). -1 on failure.
int vorn_device_open(const char* path, int flags);
// Binds an opened IDI channel to an adapter by writing its number; on a socket the host then answers
// a status, and -1 there fails the binding. 0 when bound, -1 otherwise.
int vorn_device_bind_idi(int fd, int adapter);
// An opened configuration device: on a socket the host hands over the descriptor to read from, which
// takes the connection's place (vorn_device_close on it also closes the connection). The descriptor
// to use, or -1 (fd is then closed).
int vorn_device_take_didd(int fd);
// Reads one configuration record like read(2). A record larger than room fails with EMSGSIZE and
// stays to be read again with more room, as on the driver's device; a socket would cut it short.
ssize_t vorn_device_read_record(int fd, void* buffer, size_t room);
// The descriptor whose lock stands for the channel fd: fd itself, or for a socket the lock file
// beside it ("<socket>.lock"), kept open until vorn_device_close. -1 when it cannot be opened.
int vorn_device_lock_descriptor(int fd);
// Closes fd and whatever was kept for it.
void vorn_device_close(int fd);
