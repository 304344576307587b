/*
 * Keeps a growing byte buffer with a name beside it. m_offset is the content length and capacity
 * the allocated size; the methods that change the content end by writing a NUL at data[m_offset],
 * so it can also be read as a C string. Whatever makes the content longer first gets its room
 * through Grow or grownCapacity, which leave growStep bytes to spare. Such a change may move the
 * buffer, so pointers into data must not be kept across it.
 */
#include "vorn_memory_file.h"

#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_log.h"

static const char* const unit = "src/platform";
static const unsigned int growStep = 8192;
// A /proc file reports size 0; this much of it is read.
static const unsigned int procReadSize = 16384;

static char* copyName(const char* name) {
  size_t n = strlen(name) + 1;
  char* copy = new (std::nothrow) char[n];
  if (copy == nullptr) VORN_THROW(unit, vornExcNoMemory, 0, "");
  memcpy(copy, name, n);
  return copy;
}

// The smallest capacity + k x growStep that holds needed bytes and growStep more.
static unsigned int grownCapacity(unsigned int capacity, unsigned int needed) {
  if (needed > UINT_MAX - growStep) VORN_THROW(unit, vornExcNoMemory, 0, "");
  unsigned int newCapacity = capacity;
  // With capacity 8192 and needed 100 the target is 8292, so one step gives 16384; needed 0 keeps
  // 8192.
  while (newCapacity < needed + growStep) {
    if (newCapacity > UINT_MAX - growStep) VORN_THROW(unit, vornExcNoMemory, 0, "");
    newCapacity += growStep;
  }
  return newCapacity;
}

static unsigned char* newBuffer(unsigned int size) {
  unsigned char* buffer = new (std::nothrow) unsigned char[size];
  if (buffer == nullptr) VORN_THROW(unit, vornExcNoMemory, 0, "");
  return buffer;
}

vornMemoryFile::vornMemoryFile() {
  data = newBuffer(growStep);
  capacity = growStep;
  data[0] = 0;
  try {
    // The destructor does not run when this constructor throws, so data is freed here by hand.
    name = copyName("name.html");
  } catch (...) {
    delete[] data;
    throw;
  }
}

// The delegated constructor has finished before this body starts, so an exception from here on
// runs the destructor, which frees data and name.
vornMemoryFile::vornMemoryFile(const char* path) : vornMemoryFile() {
  vornFile file(path);
  off_t size = file.Size();
  if (size < 0 || size > INT_MAX - growStep) VORN_THROW(unit, vornExcNoMemory, 0, path);
  Grow(static_cast<unsigned int>(size));
  int count = file.Read(data, static_cast<int>(size));
  m_offset = static_cast<unsigned int>(count);
  data[m_offset] = 0;
}

vornMemoryFile::~vornMemoryFile() {
  delete[] data;
  delete[] name;
}

void vornMemoryFile::Grow(unsigned int needed) {
  unsigned int newCapacity = grownCapacity(capacity, needed);
  if (newCapacity == capacity) return;
  unsigned char* grown = newBuffer(newCapacity);
  memcpy(grown, data, m_offset + 1);
  delete[] data;
  data = grown;
  capacity = newCapacity;
}

void vornMemoryFile::AddString(const char* text) {
  size_t n = strlen(text);
  // Written as a subtraction so that the sum passed to Grow does not wrap around.
  if (n > UINT_MAX - growStep - 1 - m_offset) VORN_THROW(unit, vornExcNoMemory, 0, "");
  Grow(m_offset + static_cast<unsigned int>(n) + 1);
  memcpy(data + m_offset, text, n);
  m_offset += static_cast<unsigned int>(n);
  data[m_offset] = 0;
}

vornMemoryFile& vornMemoryFile::operator+=(const char* text) {
  AddString(text);
  return *this;
}

void vornMemoryFile::Set(vornFile& file) {
  off_t size = file.Size();
  if (size < 0 || size > INT_MAX - growStep) VORN_THROW(unit, vornExcNoMemory, 0, "");
  unsigned int wanted = size == 0 ? procReadSize : static_cast<unsigned int>(size);
  Grow(wanted);
  int count = file.Read(data, static_cast<int>(wanted));
  // Read may deliver less than was asked for, so its count becomes the length.
  m_offset = static_cast<unsigned int>(count);
  data[m_offset] = 0;
}

// Exchanges a range whose place the caller already knows. With 10 bytes of content, offset 3,
// pattern_length 2 and length 5, the content grows by 3, the 5 bytes from index 5 move to index 8
// and m_offset becomes 13.
void vornMemoryFile::Replace(unsigned int offset, const unsigned char* replacement, int pattern_length,
                             int length) {
  if (pattern_length < 0 || length < 0 ||
      static_cast<unsigned long long>(offset) + static_cast<unsigned int>(pattern_length) > m_offset) {
    vorn_report_log_string("E: offset:%ld, pattern_length:%ld, m_offset:%ld", static_cast<long>(offset),
                           static_cast<long>(pattern_length), static_cast<long>(m_offset));
    VORN_THROW(unit, vornExcArrayIndexOverflow, 0, "");
  }
  if (length > pattern_length) {
    unsigned int growth = static_cast<unsigned int>(length - pattern_length);
    if (growth > UINT_MAX - growStep - m_offset) VORN_THROW(unit, vornExcNoMemory, 0, "");
    Grow(m_offset + growth);
  }
  unsigned int tail = offset + static_cast<unsigned int>(pattern_length);
  // The rest moves before the copy, which would overwrite its first bytes when the replacement is
  // longer; memmove is needed because the ranges can overlap.
  memmove(data + offset + length, data + tail, m_offset - tail);
  memcpy(data + offset, replacement, static_cast<size_t>(length));
  m_offset = m_offset - static_cast<unsigned int>(pattern_length) + static_cast<unsigned int>(length);
  data[m_offset] = 0;
}

// One pass into a new buffer: replacing in place would move the whole rest of the content at each
// occurrence, which a long text with many occurrences (a start-up report) cannot afford. The search
// ends at the first NUL byte; what follows it is kept.
void vornMemoryFile::Replace(const char* pattern, const char* replacement) {
  size_t patternLength = strlen(pattern);
  // An empty pattern would match without advancing the search, and the loops would not end.
  if (patternLength == 0) return;
  size_t replacementLength = strlen(replacement);
  if (patternLength > INT_MAX || replacementLength > INT_MAX) VORN_THROW(unit, vornExcBadArguments, 0, "");
  // operator[] lets callers write over the terminator, so it is put back before strlen relies on
  // it.
  data[m_offset] = 0;
  const char* text = reinterpret_cast<const char*>(data);
  std::string_view searched(text, strlen(text));
  unsigned long long count = 0;
  for (size_t at = searched.find(pattern); at != std::string_view::npos;
       at = searched.find(pattern, at + patternLength))
    count++;
  if (count == 0) return;
  // For the content aXbX, replacing X by 123 counts two matches, so the length goes from 4 to 4 +
  // 2 x 2 = 8.
  unsigned long long length = m_offset;
  if (replacementLength >= patternLength) {
    length += count * (replacementLength - patternLength);
    if (length > UINT_MAX - growStep) VORN_THROW(unit, vornExcNoMemory, 0, "");
  } else {
    length -= count * (patternLength - replacementLength);
  }
  unsigned int newLength = static_cast<unsigned int>(length);
  unsigned int newCapacity = newLength > m_offset ? grownCapacity(capacity, newLength) : capacity;
  unsigned char* replaced = newBuffer(newCapacity);
  unsigned char* out = replaced;
  size_t rest = 0;
  for (size_t at = searched.find(pattern); at != std::string_view::npos; at = searched.find(pattern, rest)) {
    memcpy(out, text + rest, at - rest);
    memcpy(out + (at - rest), replacement, replacementLength);
    out += at - rest + replacementLength;
    rest = at + patternLength;
  }
  memcpy(out, text + rest, m_offset - rest);
  // text still points into the old buffer, so that is freed only after the last copy.
  delete[] data;
  data = replaced;
  capacity = newCapacity;
  m_offset = newLength;
  data[m_offset] = 0;
}

void vornMemoryFile::SetName(const char* newName) {
  // Copying first keeps the old name if the allocation fails, and lets newName be the current
  // name.
  char* copy = copyName(newName);
  delete[] name;
  name = copy;
}

unsigned char& vornMemoryFile::operator[](unsigned int index) {
  // The limit is the capacity, not the content length, so bytes behind m_offset can be reached
  // too.
  if (data == nullptr || index >= capacity) VORN_THROW(unit, vornExcArrayIndexOverflow, 0, "");
  return data[index];
}
