// The CAPI 2.0 device as the operating system offers it: a character device with three ioctls,
// or, where the device path is a Unix socket, the same device served over SOCK_SEQPACKET.
#pragma once
#include <sys/types.h>

#include <cstddef>

// Path of the device: the environment variable CAPI20_DEVICE, default "/dev/capi20".
const char* capi_device_path();
int capi_device_open(const char* path);
// The three ioctls (register, get version, get profile) with their records.
int capi_device_ioctl(int fd, unsigned long request, void* record);
// One message per write (with its data behind it); fails with ENOMEM while the queue is full.
ssize_t capi_device_write(int fd, const void* data, size_t length);
// One message per read.
ssize_t capi_device_read(int fd, void* data, size_t length);
// A message was already taken off the device and waits for the next read.
bool capi_device_pending(int fd);
void capi_device_close(int fd);
