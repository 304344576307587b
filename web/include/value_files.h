// Page values that bring files into pages: a download of a file of the installation folder, a text
// file shown in the page (the start-up report with its status words coloured), and help topics.
#pragma once
#include <string>

#include "value.h"
#include "value_table.h"

// Replaces the whole reply by the file its PATH names, which must lie in the installation folder.
class vornValueFileDownload : public vornValueShowOnly {
 public:
  vornValueFileDownload(const char* cfg, const char* name, const char* path);
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;
  // 0 when the file can be opened, else -1.
  int ExecuteValue(const vornNamespace& ns, int argument) override;

  // The file PATH names, resolved; throws "File Not Found" when it is not a file of the installation folder.
  std::string OfferedFile() const;
};

// Shows a text file in the page, escaped; the value named "startup_info" colours its status words.
class vornValueFileContext : public vornValueShowOnly {
 public:
  vornValueFileContext(const char* cfg, const char* name, const char* path, const char* defaultText);
  ~vornValueFileContext() override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  char* defaultText;
};

// One topic of a help file as HTML: the submitted topic's section, its "+" lines as a list.
class vornValueHelp : public vornValueShowOnly {
 public:
  vornValueHelp(const char* cfg, const char* name, const char* defaultText, const char* path);
  ~vornValueHelp() override;
  int ParseValue(const vornNamespace& ns, const char* query) override;
  void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) override;

 private:
  char* topic = nullptr;
  char* defaultText;
};

// The status words of a start-up report wrapped in their colours (the report is already escaped).
std::string vorn_colour_startup_report(const std::string& report);
// A help section as HTML: its text escaped, line feeds as breaks, "+" lines as list items.
std::string vorn_help_section_html(const std::string& section);

vornValue* vorn_create_file_download_value(const vornValueBlock& block);
vornValue* vorn_create_file_context_value(const vornValueBlock& block);
vornValue* vorn_create_help_value(const vornValueBlock& block);
