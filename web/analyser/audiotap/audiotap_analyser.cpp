/*
 * Builds the in-memory form of a trace: one byte array per direction, a list of events, and a list
 * of bookmarks that places those events in the sample stream. The constructor checks the drawing
 * parameters, opens the trace and fills the transform's cosine table. AddSample and AddEvent then
 * append to the lists, using next_capacity to double full storage up to a fixed bound. Growth
 * moves the storage, so raw pointers into it are set again at that point.
 */
#include "audiotap_analyser.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "fft.h"
#include "tap_fault.h"

// Comparing with half the limit before doubling keeps the product from passing the limit or
// overflowing. With max_samples at 268435456, a capacity of 134217728 still doubles to exactly the
// limit, and the next request raises the fault. A capacity of 0 would stay 0, so callers reserve
// something first.
int next_capacity(int capacity, int limit, const char* what) {
  if (capacity >= limit) {
    char text[96];
    snprintf(text, sizeof text, "audio tap holds more than %d %s", limit, what);
    TAP_THROW(vornExcArrayIndexOverflow, 0, text);
  }
  return capacity > limit / 2 ? limit : capacity * 2;
}

static bool is_transform_size(int n) { return n == 64 || n == 128 || n == 256 || n == 512 || n == 1024; }

vornAudioTapAnalyser::vornAudioTapAnalyser(const char* path, int use_ulaw, long rangex, long rangey, long offset,
                                           long spot, int fftsize)
    : transmit_samples(new vornPtr(65536)),
      receive_samples(new vornPtr(65536)),
      transmit(*transmit_samples),
      receive(*receive_samples),
      sample_capacity(65536),
      spot(spot),
      use_ulaw(use_ulaw),
      transmit_spectrum(reinterpret_cast<short*>(static_cast<unsigned char*>(transmit_spectrum_buffer))),
      receive_spectrum(reinterpret_cast<short*>(static_cast<unsigned char*>(receive_spectrum_buffer))),
      rangex(rangex),
      rangey(rangey),
      fftsize(fftsize) {
  // The drawing divides by the ranges and scales sample offsets by the picture width: keep them in the
  // page's 32-bit range so that no product overflows.
  char text[96];
  snprintf(text, sizeof text, "fftsize %d, rangex %ld, rangey %ld, spot %ld", fftsize, rangex, rangey, spot);
  if (!is_transform_size(fftsize) || rangex < 1 || rangex > INT_MAX || rangey < 1 || rangey > INT_MAX ||
      spot < INT_MIN || spot > INT_MAX)
    TAP_THROW(vornExcBadArguments, 0, text);
  try {
    bookmarks.reserve(4096);
  } catch (const std::bad_alloc&) {
    TAP_THROW(vornExcNoMemory, 0, "");
  }
  trace.reset(std::fopen(path, "r"));
  if (!trace) TAP_THROW(vornExcFileNotFound, errno, path);
  // A seek that fails (a negative offset) leaves the start.
  std::fseek(trace.get(), offset, SEEK_SET);
  // trace is declared before input and so is destroyed after it, which keeps the file open for as
  // long as input exists.
  input = std::make_unique<vornTapInput>(trace.get());
  std::memset(transmit_spectrum, 0, 2048);
  std::memset(receive_spectrum, 0, 2048);
  FFTInit();
}

vornAudioTapAnalyser::~vornAudioTapAnalyser() { FreeStateEvents(); }

tagStateEvent* vornAudioTapAnalyser::MallocStateEvent() {
  try {
    if (events.capacity() == 0) events.reserve(4096);
    if (events.size() == events.capacity()) {
      // Reserving moves the events, so the bookmark pointers must be aimed again. That relies on
      // both lists having the same order, so no event may be added once EquilibrateDistance has
      // reordered the bookmarks.
      events.reserve(next_capacity(static_cast<int>(events.capacity()), max_events, "events"));
      // While reading, bookmark i refers to event i.
      for (size_t i = 0; i < bookmarks.size(); i++) bookmarks[i].event = &events[i];
    }
    events.emplace_back();
  } catch (const std::bad_alloc&) {
    TAP_THROW(vornExcNoMemory, 0, "");
  }
  return &events.back();
}

void vornAudioTapAnalyser::FreeStateEvents() {
  // Swapping with an empty vector releases the memory, which clear() need not do. The bookmarks
  // still point at the old events and must not be followed afterwards.
  std::vector<tagStateEvent>().swap(events);
}

tagStateEvent* vornAudioTapAnalyser::AddEvent(int type, const char* text) {
  tagStateEvent* event = MallocStateEvent();
  event->type = type;
  // Zeroing all 48 bytes and copying at most 47 guarantees a terminator.
  std::memset(event->text, 0, sizeof event->text);
  // A composed text longer than the field is cut.
  std::strncpy(event->text, text, sizeof event->text - 1);
  try {
    if (bookmarks.size() == bookmarks.capacity())
      bookmarks.reserve(next_capacity(static_cast<int>(bookmarks.capacity()), max_events, "events"));
    bookmarks.push_back({sample_count, event});
  } catch (const std::bad_alloc&) {
    TAP_THROW(vornExcNoMemory, 0, "");
  }
  return event;
}

// Both new buffers are allocated before a member changes, so a failed allocation leaves the old
// arrays intact. Pointers handed out earlier by TransmitSamples or ReceiveSamples are invalid
// after this.
void vornAudioTapAnalyser::GrowSamples(int capacity) {
  auto grown_transmit = std::make_unique<vornPtr>(capacity);
  auto grown_receive = std::make_unique<vornPtr>(capacity);
  std::memcpy(*grown_transmit, transmit, sample_count);
  std::memcpy(*grown_receive, receive, sample_count);
  transmit_samples = std::move(grown_transmit);
  receive_samples = std::move(grown_receive);
  transmit = *transmit_samples;
  receive = *receive_samples;
  sample_capacity = capacity;
}

void vornAudioTapAnalyser::AddSample(unsigned short word) {
  if (wave.IsOpen()) wave.OutputWord(word);
  if (sample_count == sample_capacity) GrowSamples(next_capacity(sample_capacity, max_samples, "samples"));
  // The low byte is the transmit code and the high byte the receive code: 0xD52A stores 0x2A and
  // 0xD5.
  transmit[sample_count] = static_cast<unsigned char>(word & 0xFF);
  receive[sample_count] = static_cast<unsigned char>(word >> 8);
  sample_count++;
}

// Without any sample, each event gets a silent sample of its own so that the pictures can place it.
void vornAudioTapAnalyser::GiveEventsOwnSamples() {
  int count = BookmarkCount();
  int capacity = sample_capacity;
  while (capacity < count) capacity = next_capacity(capacity, max_samples, "samples");
  if (capacity != sample_capacity) GrowSamples(capacity);
  for (int i = 0; i < count; i++) {
    transmit[i] = 0xD5;
    receive[i] = 0xD5;
    bookmarks[i].sample = i;
  }
  sample_count = count;
}
