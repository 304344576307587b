// vornManagement: open, features, ASSIGN; then one request at a time, each answer awaited for a bounded time.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "management.h"
#include "management_value.h"
#include "vorn_exception.h"

static const char* const unit = "src/value";

// Copied with memcpy because the words lie in byte buffers of no particular alignment.
static unsigned int wordAt(const unsigned char* at) {
  unsigned int word;
  memcpy(&word, at, sizeof(word));
  return word;
}

// Path and value share one limit, so a 20-byte path leaves 101 bytes for the value. A request
// without a value passes 0.
void vorn_man_check_element(const char* path, int value_length) {
  if (strlen(path) + static_cast<size_t>(value_length) <= static_cast<size_t>(vornManPathValueMax)) return;
  VORN_THROW(unit, vornExcBadArguments, 0, "management path and value longer than 121 bytes");
}

vornManagement::vornManagement(int adapter) {
  memset(features, 0, sizeof(features));
  handle = ManagementOpenAdapter(adapter);
  if (handle == -1) VORN_THROW(unit, vornExcAdapterNotRunning, errno, "");
  try {
    if (ReadFeatures() != 0) VORN_THROW(unit, vornExcAdapterNotRunning, errno, "Features");
    memset(message, 0, sizeof(message));
    if (ManagementASSIGN(handle, message) != 0) VORN_THROW(unit, vornExcAdapterNotRunning, errno, "Entity");
    // ASSIGN is answered by a return code, which must be taken here, or the first Read would find
    // it in place of its own answer.
    if (WaitMsg() != 0) VORN_THROW(unit, vornExcAdapterNotRunning, 0, "");
    received = ManagementRead(handle, message, sizeof(message));
    if (received < 8) VORN_THROW(unit, vornExcBadArguments, 0, "");
    if (wordAt(message) != vornManKindReturnCode || wordAt(message + 4) != vornManAssignOk)
      VORN_THROW(unit, vornExcBadArguments, 0, "");
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle is closed here before
    // the exception goes on.
    ManagementCloseAdapter(handle);
    throw;
  }
}

vornManagement::~vornManagement() { ManagementCloseAdapter(handle); }

int vornManagement::ReadFeatures() {
  unsigned char request[16] = {};
  request[0] = vornManKindFeatures;
  if (vorn_os_put_req(handle, request, sizeof(request)) < 0) return -1;
  unsigned char reply[vornManElementsOffset] = {};
  if (WaitMsg() != 0) return -1;
  int count = vorn_os_get_message(handle, reply, sizeof(reply));
  if (count < 4 || wordAt(reply) != vornManKindFeatures) return -1;
  // The leading kind word is dropped, so offsets in features are 4 less than in the reply.
  memcpy(features, reply + 4, vornManFeaturesSize);
  return 0;
}

int vornManagement::WaitMsg() {
  pollfd wanted = {ManagementGetWaitableObject(handle), POLLIN, 0};
  int ready = poll(&wanted, 1, vorn_idi_answer_seconds() * 1000);
  // A poll that times out sets no errno; setting it here lets Answer tell a timeout from other
  // failures.
  if (ready == 0) errno = ETIMEDOUT;
  return ready == 1 ? 0 : -1;
}

int vornManagement::Answer(unsigned int kind, unsigned int code, const char* path) {
  // With received at 0, GetFirstIE finds no element, so a failed request cannot show the elements
  // of an earlier one.
  received = 0;
  if (WaitMsg() != 0) VORN_THROW(unit, vornExcBadArguments, errno == ETIMEDOUT ? ETIMEDOUT : 0, path);
  int count = ManagementRead(handle, message, sizeof(message));
  if (count < 8 || wordAt(message) != kind || wordAt(message + 4) != code)
    VORN_THROW(unit, vornExcBadArguments, 0, path);
  received = count;
  return count;
}

int vornManagement::Read(const char* path) {
  vorn_man_check_element(strcmp(path, "\\") == 0 ? "" : path, 0);
  received = 0;
  if (ManagementReadRequest(handle, path, message) != 0) VORN_THROW(unit, vornExcBadArguments, 0, path);
  // A read is answered twice: first the return code, then the indication with the elements, which
  // stays in message for GetFirstIE and GetNextIE.
  Answer(vornManKindReturnCode, vornManOk, path);
  return Answer(vornManKindIndication, vornManInfoInd, path);
}

int vornManagement::Execute(const char* path) {
  vorn_man_check_element(path, 0);
  received = 0;
  if (ManagementExecuteRequest(handle, path, message) != 0) VORN_THROW(unit, vornExcBadArguments, 0, path);
  return Answer(vornManKindReturnCode, vornManOk, path);
}

// The write's return code is awaited, so that a value the server refuses is reported.
void vornManagement::Write(const char* path, const char* value) {
  // The read supplies the variable's type and declared size, which decide how the text is encoded.
  Read(path);
  const _vorn_man_var_header* variable = GetFirstIE();
  if (variable == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, path);
  unsigned char bytes[256];
  unsigned short length = 0;
  switch (vorn_man_encode_value(variable->type, variable->value_length, value, bytes, &length)) {
    case vornManRefused: VORN_THROW(unit, vornExcBadArguments, 0, path);
    case vornManNothingToSend: return;
    case vornManEncoded: break;
  }
  vorn_man_check_element(path, length);
  received = 0;
  // The request is built in message, over the element that variable points to, so variable must
  // not be used after this call.
  if (management_write(handle, path, variable->type, bytes, length, message) != 0)
    VORN_THROW(unit, vornExcBadArguments, errno, path);
  Answer(vornManKindReturnCode, vornManOk, path);
}

// The pointer leads into message and is good only until the next request reuses that buffer.
const _vorn_man_var_header* vornManagement::GetFirstIE() const {
  return vorn_man_element_at(message + vornManElementsOffset, message + received);
}

const _vorn_man_var_header* vornManagement::GetNextIE(const _vorn_man_var_header* element) const {
  return get_next_var(element, message + received);
}

unsigned int vornManagement::GetChannels() const { return wordAt(features + 8); }
unsigned int vornManagement::GetSerial() const { return wordAt(features + 12); }
const char* vornManagement::GetName() const { return reinterpret_cast<const char*>(features + 16); }
