// The installation's shell-style configuration file: KEY="value" lines between two marker lines.
#pragma once
#include <string>

class vornPtr;

// VORN_INSTALL_DIR + "/vorns_cfg.rc".
std::string vorn_cfg_file_path();

// The value of key ("[N]" replaced by adapter when it is 0 or more) into out; "HTML Key Not Found"
// when the key is not set, "File Not Found" when the file cannot be read.
void vornReadCfgString(const char* key, int adapter, vornPtr& out);
// Whether value can be kept as one plain double-quoted shell word: none of the characters below.
bool vorn_cfg_value_allowed(const char* value);
// Those characters in words: "a double quote, a backslash, ...".
extern const char* const vornCfgForbiddenWords;

// Sets key to value. The keys "dummy" and "none" keep nothing; a value holding '"', '\', '$', '`', CR
// or LF is refused ("Bad Arguments"). The file is replaced whole by a new one, so a failure leaves
// the old file as it was.
void vornWriteCfgString(const char* key, int adapter, const char* value);
// value printed as a signed 32-bit number.
void vornWriteCfgUint(const char* key, int adapter, unsigned int value);

// The content with the setting searched (the key and "=") set to value, by the file's rules: a new
// block when there is none, a new key as the last line of the block.
std::string vorn_cfg_set(const std::string& content, const std::string& searched, const char* value);
