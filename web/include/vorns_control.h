// The core driver's card control channel: one command, one answer of a fixed size, per operation.
// Every function returns -1 on failure and never throws. An answer that does not come within the
// request's time (VORN_REQUEST_SECONDS) ends the request with the reply "504 Gateway Timeout".
#pragma once
#include <cstdint>
#include <string>

struct vorn_q_header;

// Six words in host order; commands that carry data have it right behind, in the same write.
struct vorns_command {
  uint32_t adapter;
  uint32_t command;
  uint32_t parameter[4];
};
static_assert(sizeof(vorns_command) == 24, "the control command is 24 bytes");

enum vornsCommandCode : uint32_t {
  vornsCardType = 0,
  vornsRamWrite = 1,
  vornsFpgaWrite = 2,
  vornsRamRead = 3,
  vornsSerial = 4,
  vornsPciConfig = 5,
  vornsStartBootloader = 6,
  vornsStart = 7,
  vornsStop = 8,
  vornsState = 9,
  vornsLog = 10,
  vornsProtocolFeatures = 11,
  vornsMemoryTest = 12,
  vornsDmaMapEntry = 14,
  vornsHardwareInfo = 15,
  vornsProtocolCodeVersion = 17,
};

// 0 when the last open used the device node, 1 when it used the /proc fallback.
extern int vorn_vorns_uses_ioctl;

int vorns_open_driver();
void vorns_close_driver(int fd);

// The card type of adapter (an index into CardProperties), or -1 when no card answers.
int vorns_get_card(int adapter);
// Reads the named property into buffer (null buffer: the room it needs); -1 for an unknown name,
// a size below the property's maximum, or a failed exchange.
int vorns_get_card_properties(int adapter, const char* name, void* buffer, int size);

struct card_property {
  const char* name;
  int (*reader)(int adapter, int fd, void* buffer);
  int maximum;
};
// Ended by a row whose name is null.
extern const card_property card_properties[];

int vorns_get_hardware_info_struct(int adapter, int fd, void* buffer);
int vorns_get_card_serial_number(int adapter, int fd, void* buffer);
int vorns_get_card_xlog(int adapter, int fd, void* buffer);
int vorns_get_pci_hw_config(int adapter, int fd, void* buffer);
int vorns_get_card_state(int adapter, int fd, void* buffer);

// The text of a card state word.
const char* vorns_card_state_text(int32_t state);

// Operations the pages do not use; each opens and closes the channel; 0 or -1.
int vorns_ram_write(int adapter, uint32_t selector, const void* data, uint32_t offset, uint32_t length);
int vorns_write_fpga(int adapter, uint32_t selector, const void* image, uint32_t length);
int vorns_ram_read(int adapter, uint32_t selector, void* buffer, uint32_t offset, uint32_t length);
int vorns_start_bootloader(int adapter);
int vorns_start_adapter(int adapter, uint32_t p2, uint32_t p3);
int vorns_stop_adapter(int adapter);
int vorns_set_protocol_features(int adapter, uint32_t features);
int vorns_memory_test(int adapter, uint32_t test);
int vorns_set_protocol_code_version(int adapter, uint32_t version);

// The one DMA map entry the library remembers.
struct vorn_dma_entry {
  int32_t handle;
  uint32_t word1;
  uint32_t word2;
};
// Asks the driver for a DMA map entry and remembers it; its handle, or -1.
int vorn_alloc_dma_map_entry(int adapter);
void vorn_get_dma_map_entry(void* ignored, int handle, vorn_dma_entry** entry, uint32_t* word);
void vorn_free_dma_map_entry(void* ignored, int handle);

// A zeroed block, or null.
void* vorn_os_malloc(void* ignored, unsigned long size);
void vorn_os_free(void* ignored, void* pointer);

// Reads every configuration record the driver directory's device offers into list (each record is
// a vorn_q_link followed by its NUL-terminated text, freed with vorn_os_free); their count, or -1.
int vorn_cfg_lib_read_configuration(vorn_q_header* list);

// The card models, indexed by card type.
enum : int { vornCardModels = 91 };
struct vornCardModel {
  const char* name;
};
extern const vornCardModel CardProperties[vornCardModels];
// The display name of a card type; types without a row get a name that carries the number.
std::string vorn_card_model_name(int card_type);
// The serial word as the pages show it: the low 24 bits, and the high 8 bits (a port of a
// multi-port card) behind a hyphen when any is set.
std::string vorn_serial_text(unsigned int word);
