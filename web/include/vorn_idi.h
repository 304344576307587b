// The core driver's IDI channel: one adapter's request interface, one message per write and read.
#pragma once
#include <cstdint>

// Carries the open descriptor; -1 when the open failed.
typedef intptr_t vorn_idi_handle;

// 0 when the last channel was opened through the device node, 1 through the /proc fallback.
extern int vorn_idi_uses_ioctl;

// Opens and binds the channel of adapter; above 100 also takes the channel's exclusive lock, waiting
// at most vorn_idi_lock_seconds() for another process (a lock this process holds is shared). -1 on
// any failure.
vorn_idi_handle vorn_os_open_adapter(int adapter);
// -1 for a negative handle; otherwise closes the channel (and its lock) and returns 0.
int vorn_os_close_adapter(vorn_idi_handle handle);
// One message out; the system call's result.
int vorn_os_put_req(vorn_idi_handle handle, const void* message, int length);
// One message in; the system call's result. Wait with poll first.
int vorn_os_get_message(vorn_idi_handle handle, void* buffer, int size);
// The descriptor that polls readable when a message waits.
int vorn_os_convert_idi_handle_to_waitable_object(vorn_idi_handle handle);

// VORN_IDI_LOCK_SECONDS, default 10: how long an open waits for another process's lock.
int vorn_idi_lock_seconds();
// VORN_IDI_ANSWER_SECONDS, default 10: how long a management request waits for each answer.
int vorn_idi_answer_seconds();
