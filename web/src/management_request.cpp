// Management requests on the IDI channel: a 16-byte header, one element, a 0 byte.
#include <cstring>

#include "management.h"

static const int headerSize = 16;

static void putWord(unsigned char* at, unsigned int word) { memcpy(at, &word, sizeof(word)); }

// Four words in the host's byte order; dataLength counts the bytes behind the header.
static void putHeader(unsigned char* message, unsigned int request, unsigned int dataLength) {
  putWord(message, vornManMarker);
  putWord(message + 4, request);
  putWord(message + 8, 0);
  putWord(message + 12, dataLength);
}

vorn_idi_handle ManagementOpenAdapter(int adapter) { return vorn_os_open_adapter(adapter); }

int ManagementCloseAdapter(vorn_idi_handle handle) { return vorn_os_close_adapter(handle); }

int ManagementWrite(vorn_idi_handle handle, const void* message, int length) {
  return vorn_os_put_req(handle, message, length) < 0 ? -1 : 0;
}

int ManagementRead(vorn_idi_handle handle, void* buffer, int size) {
  if (size <= 0) return -1;
  // Asks for one byte less than the buffer holds, which leaves room for the 0 put behind the
  // message.
  int count = vorn_os_get_message(handle, buffer, size - 1);
  if (count <= 0) return -1;
  static_cast<unsigned char*>(buffer)[count] = 0;
  return count;
}

int ManagementGetWaitableObject(vorn_idi_handle handle) { return vorn_os_convert_idi_handle_to_waitable_object(handle); }

int ManagementASSIGN(vorn_idi_handle handle, unsigned char* message) {
  putHeader(message, vornManAssign, 0);
  return ManagementWrite(handle, message, headerSize);
}

int ManagementCreateReadReq(unsigned char* element, const char* path) {
  size_t length = strlen(path);
  if (length > static_cast<size_t>(vornManPathValueMax)) return -1;
  element[0] = 0x7F;
  element[1] = static_cast<unsigned char>(length + 6);
  // Counts the bytes behind the first two: a 5-byte path gives 11, and the whole element takes 2 +
  // 11 = 13 bytes.
  element[2] = 0x80;
  element[3] = 0;
  element[4] = 0;
  element[5] = 0;
  element[6] = 0;
  element[7] = static_cast<unsigned char>(length);
  memcpy(element + 8, path, length);
  return static_cast<int>(8 + length);
}

void single_p(unsigned char* data, unsigned short* position, unsigned char byte) { data[(*position)++] = byte; }

// Builds the element of path (with value bytes behind it) at offset 16 and sends the request.
static int sendRequest(vorn_idi_handle handle, unsigned int request, const char* path, unsigned char type,
                       const void* value, unsigned short valueLength, unsigned char* message) {
  // The caller's buffer must hold the header, 8 element bytes, path, value and closing 0: 35 bytes
  // for a 10-byte path without a value.
  unsigned char* element = message + headerSize;
  int elementLength = ManagementCreateReadReq(element, path);
  // element[7] is set only when the path was accepted, so elementLength is tested first.
  if (elementLength < 0 || element[7] + valueLength > vornManPathValueMax) return -1;
  unsigned short position = static_cast<unsigned short>(elementLength);
  if (valueLength != 0) {
    memcpy(element + position, value, valueLength);
    position = static_cast<unsigned short>(position + valueLength);
    // The element's length must cover the value too: a 10-byte path gives 16, and a 4-byte value
    // makes it 20.
    element[1] = static_cast<unsigned char>(element[1] + valueLength);
    element[6] = static_cast<unsigned char>(valueLength);
  }
  element[3] = type;
  // The closing 0 counts in the header's data length but not in the element's own: with that path
  // and value the element takes 22 bytes and position becomes 23.
  single_p(element, &position, 0);
  putHeader(message, request, position);
  return ManagementWrite(handle, message, headerSize + position);
}

int ManagementReadRequest(vorn_idi_handle handle, const char* path, unsigned char* message) {
  // A lone backslash is sent as an empty path, matching the length check in vornManagement::Read.
  return sendRequest(handle, vornManRead, strcmp(path, "\\") == 0 ? "" : path, 0, nullptr, 0, message);
}

int ManagementExecuteRequest(vorn_idi_handle handle, const char* path, unsigned char* message) {
  return sendRequest(handle, vornManExecute, path, 0, nullptr, 0, message);
}

int management_write(vorn_idi_handle handle, const char* path, unsigned char type, const void* value,
                     unsigned short length, unsigned char* message) {
  return sendRequest(handle, vornManWrite, path, type, value, length, message);
}

const _vorn_man_var_header* vorn_man_element_at(const unsigned char* at, const unsigned char* end) {
  // The fixed part must lie before end, or its fields could not be read.
  if (at + static_cast<int>(sizeof(_vorn_man_var_header)) > end || at[0] != 0x7F) return nullptr;
  auto element = reinterpret_cast<const _vorn_man_var_header*>(at);
  // The declared length must end within the message and cover the path; 6 is the length of an
  // element with neither path nor value.
  if (at + 2 + element->length > end || element->length < 6 + element->path_length) return nullptr;
  return element;
}

// Null gives null, so a walk can pass on each result and stop at the first null.
const _vorn_man_var_header* get_next_var(const _vorn_man_var_header* element, const unsigned char* end) {
  if (element == nullptr || element->escape != 0x7F) return nullptr;
  // length leaves out the first two bytes, so an element of length 11 is followed by the next one
  // 13 bytes on.
  return vorn_man_element_at(reinterpret_cast<const unsigned char*>(element) + 2 + element->length, end);
}
