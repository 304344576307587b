// Display names of the firmware downloads and modulations that audio-tap lines report by number.
#pragma once

struct tagNameRow {
  int id;
  const char* name;
};

extern const tagNameRow DownloadNameTable[100];
extern const tagNameRow ModulationNameTable[72];

// The first row's name for id, else "DOWNLOAD_<id>" / "MODULATION_<id>" in a static buffer that the
// next call overwrites: copy it at once.
const char* GetDownloadName(int id);
const char* GetModulationName(int id);
