// The management client: one adapter's tree of management variables over its IDI channel.
#pragma once
#include "vorn_idi.h"
#include "vorn_man.h"  // the management element and the variable types, as the servers send them

inline const unsigned char* vorn_man_path(const _vorn_man_var_header* element) {
  return reinterpret_cast<const unsigned char*>(element) + sizeof(_vorn_man_var_header);
}
inline const unsigned char* vorn_man_value(const _vorn_man_var_header* element) {
  return vorn_man_path(element) + element->path_length;
}
// The value bytes an answer element carries (0 for an element too short to hold its path).
inline int vorn_man_value_length(const _vorn_man_var_header* element) {
  int length = element->length - 6 - element->path_length;
  return length > 0 ? length : 0;
}

// Adapter numbers 101 to 200 are the virtual adapters, joined over cards by vorn_kova.
enum : int { vornFirstVirtualAdapter = 101, vornLastVirtualAdapter = 200 };
inline bool vorn_is_virtual_adapter(int adapter) {
  return adapter >= vornFirstVirtualAdapter && adapter <= vornLastVirtualAdapter;
}

// Request codes and answers of the channel.
enum : unsigned int {
  vornManMarker = 0x10000002,
  vornManAssign = 1,
  vornManRead = 2,
  vornManWrite = 3,
  vornManExecute = 4,
  vornManKindFeatures = 1,
  vornManKindIndication = 2,
  vornManKindReturnCode = 3,
  vornManInfoInd = 2,
  vornManAssignOk = 0xEF,
  vornManOk = 0xFF,
};

enum : int {
  vornManFeaturesSize = 144,
  vornManMessageSize = 2560,
  vornManElementsOffset = 152,  // where an indication's elements begin
  // What the management servers accept in one element: length byte 6..127, value length at most 121.
  vornManElementMax = 127,
  vornManPathValueMax = vornManElementMax - 6,
};

class vornManagement {
 public:
  // Opens, asks the features, assigns a management entity; throws when the adapter cannot be used.
  explicit vornManagement(int adapter);
  ~vornManagement();
  vornManagement(const vornManagement&) = delete;
  vornManagement& operator=(const vornManagement&) = delete;

  int ReadFeatures();
  // 0 when an answer waits, -1 when none came within vorn_idi_answer_seconds().
  int WaitMsg();
  // Reads a variable or a directory; the bytes of the answer. Walk it with GetFirstIE/GetNextIE.
  int Read(const char* path);
  int Execute(const char* path);
  // Writes a variable from its text form, encoded by the variable's type and size.
  void Write(const char* path, const char* value);

  // The elements of the last read answer, never past the bytes received; null at the end.
  const _vorn_man_var_header* GetFirstIE() const;
  const _vorn_man_var_header* GetNextIE(const _vorn_man_var_header* element) const;

  unsigned int GetChannels() const;
  unsigned int GetSerial() const;
  // NUL-terminated within the block.
  const char* GetName() const;

 private:
  // Waits for the next answer and takes it; it must be of kind and code, else throws with path.
  int Answer(unsigned int kind, unsigned int code, const char* path);

  unsigned char features[vornManFeaturesSize + 1];
  vorn_idi_handle handle;
  unsigned char message[vornManMessageSize];
  int received = 0;
};

// Throws "Bad Arguments" when a path with value_length value bytes cannot be one element.
void vorn_man_check_element(const char* path, int value_length);

// Request builders and channel wrappers: 0 or the stated result on success, -1 on failure.
vorn_idi_handle ManagementOpenAdapter(int adapter);
int ManagementCloseAdapter(vorn_idi_handle handle);
int ManagementWrite(vorn_idi_handle handle, const void* message, int length);
// At most size - 1 bytes, then a 0 byte; the number received.
int ManagementRead(vorn_idi_handle handle, void* buffer, int size);
int ManagementGetWaitableObject(vorn_idi_handle handle);
int ManagementASSIGN(vorn_idi_handle handle, unsigned char* message);
// The element for path with no value; 8 + path length (-1 when the path is too long).
int ManagementCreateReadReq(unsigned char* element, const char* path);
void single_p(unsigned char* data, unsigned short* position, unsigned char byte);
int ManagementReadRequest(vorn_idi_handle handle, const char* path, unsigned char* message);
int ManagementExecuteRequest(vorn_idi_handle handle, const char* path, unsigned char* message);
int management_write(vorn_idi_handle handle, const char* path, unsigned char type, const void* value,
                     unsigned short length, unsigned char* message);
// The element behind element when it lies wholly before end, else null.
const _vorn_man_var_header* get_next_var(const _vorn_man_var_header* element, const unsigned char* end);
// The element at at when it lies wholly before end, else null.
const _vorn_man_var_header* vorn_man_element_at(const unsigned char* at, const unsigned char* end);
