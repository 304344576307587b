// Where the installation's scripts and their output live, and how words reach their shell.
#pragma once
#include <string>

// A path or command text as written in storage.ini: a leading "/usr/lib/quarn/vorns/" stands for the
// installation folder (VORN_INSTALL_DIR) and a leading "/proc/" for VORN_PROC_DIR; anything else as written.
std::string vorn_installed_path(const char* path);
// The installation folder's file name, as one single-quoted shell word.
std::string vorn_install_file_word(const char* name);
// text as one single-quoted shell word: every byte kept, an embedded single quote written as '\''.
std::string vorn_shell_word(const std::string& text);
// Each blank-separated word of text as " " + its single-quoted shell word.
std::string vorn_shell_words(const char* text);
