/*
 * Translates the numbers in trace lines into display names. Both lookups search their table from
 * the top by id and, when no row matches, print the number into a static buffer of their own. A
 * caller therefore gets a string for every int, but one that the next unknown number of the same
 * kind replaces, which is why the reader passes it straight to AddEvent or appends it to a
 * std::string.
 */
#include "tap_names.h"

#include <cstdio>

// The ids have gaps (12 is followed by 100), so a row's position says nothing about its id and the
// rows must be searched. Ids from 10000 up are pages: ReadEvent adds 10000 to a page number, so
// page 5 finds 10005, V.34 page, while page 20 finds no row and becomes DOWNLOAD_10020. The size
// 100 counts the rows exactly and is repeated in the header, so a new row needs both changed.
const tagNameRow DownloadNameTable[100] = {
    {0, "INVALID"},
    {1, "BRI kernel"},
    {2, "BRI/2 kernel"},
    {3, "BRI/3 kernel"},
    {4, "4BRI kernel"},
    {5, "PRI kernel"},
    {6, "PRI/2 kernel"},
    {7, "PRI/3 kernel"},
    {8, "PRI E1 kernel"},
    {9, "PRI T1 kernel"},
    {10, "Analog kernel"},
    {11, "Analog/8 kernel"},
    {12, "Compact BRI kernel"},
    {100, "HDLC task"},
    {101, "HDLC task BRI"},
    {102, "HDLC task 4BRI"},
    {103, "HDLC task PRI"},
    {104, "HDLC task Analog"},
    {110, "PIAFS task"},
    {111, "PIAFS task BRI"},
    {112, "PIAFS task PRI"},
    {200, "V.110 kernel"},
    {201, "V.110 overlay 0"},
    {202, "V.110 overlay 1"},
    {203, "V.110 overlay 2"},
    {204, "V.110 overlay 3"},
    {205, "V.110 overlay 4"},
    {206, "V.110 overlay 5"},
    {207, "V.110 overlay 6"},
    {208, "V.110 overlay 7"},
    {209, "V.110 overlay 8"},
    {210, "V.110 overlay 9"},
    {220, "V.110 task BRI"},
    {221, "V.110 task 4BRI"},
    {222, "V.110 task PRI"},
    {300, "Modem task"},
    {400, "Fax task"},
    {500, "Voice task"},
    {501, "Voice task BRI"},
    {502, "Voice task 4BRI"},
    {503, "Voice task PRI"},
    {504, "Voice task PRI E1"},
    {505, "Voice task PRI T1"},
    {506, "Voice task Analog"},
    {510, "DTMF task"},
    {511, "DTMF task BRI"},
    {512, "DTMF task PRI"},
    {513, "Signalling task"},
    {514, "Signalling task BRI"},
    {515, "Signalling task PRI"},
    {530, "Tone task"},
    {531, "Tone task BRI"},
    {532, "Tone task PRI"},
    {600, "Modem DSP kernel"},
    {601, "Dial overlay"},
    {602, "V.21 overlay"},
    {603, "V.22 overlay"},
    {604, "V.22 bis overlay"},
    {605, "V.23 overlay"},
    {606, "V.32 overlay"},
    {607, "V.32 bis overlay"},
    {608, "V.34 overlay"},
    {609, "V.90 overlay"},
    {610, "V.8 overlay"},
    {611, "V.17 overlay"},
    {612, "V.27 ter overlay"},
    {613, "V.29 overlay"},
    {614, "V.33 overlay"},
    {615, "Bell 103 overlay"},
    {616, "Bell 212A overlay"},
    {617, "FSK overlay"},
    {618, "V.18 overlay"},
    {619, "Fax V.21 overlay"},
    {620, "Fax T.30 overlay"},
    {621, "Fax ECM overlay"},
    {622, "Signalling overlay"},
    {623, "Tone overlay"},
    {624, "Caller ID overlay"},
    {700, "Voice kernel"},
    {701, "Voice kernel BRI"},
    {702, "Voice kernel PRI"},
    {703, "G.711 codec"},
    {704, "G.711 RTP codec"},
    {705, "G.723 RTP codec"},
    {706, "GSM RTP codec"},
    {10000, "Dial page"},
    {10001, "V.21 page"},
    {10002, "V.22 page"},
    {10003, "V.23 page"},
    {10004, "V.32 page"},
    {10005, "V.34 page"},
    {10006, "V.90 page"},
    {10007, "FSK page"},
    {10008, "Fax page"},
    {10009, "Protocol page"},
    {10010, "V.8 page"},
    {10011, "AT mode off page"},
    {10012, "AT mode on page"},
    {10099, "Boot page"},
    {10100, "Voice boot page"},
};

// Here the ids run from 0 to 71 without a gap, though the lookup still goes by id. Several ids
// share a name, such as 21 and 35 to 37 (V.18), so a name cannot be turned back into its number.
const tagNameRow ModulationNameTable[72] = {
    {0, "NONE"},          {1, "V.21"},           {2, "V.23"},           {3, "V.22"},
    {4, "V.22 bis"},      {5, "V.32 bis"},       {6, "V.34"},           {7, "V.8"},
    {8, "Bell 212A"},     {9, "Bell 103"},       {10, "V.29 LL"},       {11, "V.33 LL"},
    {12, "V.90"},         {13, "V.21 ch2"},      {14, "V.27 ter"},      {15, "V.29"},
    {16, "V.33"},         {17, "V.17"},          {18, "V.32"},          {19, "K56 Flex"},
    {20, "X.2"},          {21, "V.18"},          {22, "V.18 Lo/Hi"},    {23, "V.18 Hi/Lo"},
    {24, "V.21 Lo/Hi"},   {25, "V.21 Hi/Lo"},    {26, "Bell 103 Lo/Hi"}, {27, "Bell 103 Hi/Lo"},
    {28, "V.23 75/1200"}, {29, "V.23 1200/75"},  {30, "EDT 110"},       {31, "Baudot 45"},
    {32, "Baudot 47"},    {33, "Baudot 50"},     {34, "DTMF"},          {35, "V.18"},
    {36, "V.18"},         {37, "V.18"},          {38, "VOWN"},          {39, "V.23 offH"},
    {40, "V.23 onH"},     {41, "VOWN"},          {42, "VOWN"},          {43, "VOWN"},
    {44, "VOWN"},         {45, "VOWN"},          {46, "VOWN"},          {47, "VOWN"},
    {48, "VOWN"},         {49, "VOWN"},          {50, "VOWN"},          {51, "VOWN"},
    {52, "VOWN"},         {53, "VOWN"},          {54, "VOWN"},          {55, "VOWN"},
    {56, "VOWN"},         {57, "VOWN"},          {58, "VOWN"},          {59, "VOWN"},
    {60, "VOWN"},         {61, "VOWN"},          {62, "VOWN"},          {63, "VOWN"},
    {64, "VOWN"},         {65, "VOWN"},          {66, "VOWN"},          {67, "VOWN"},
    {68, "VOWN"},         {69, "VOWN"},          {70, "V.34 Fctrl"},    {71, "V.34 Fprim"},
};

// N is deduced from the table, so one function serves both sizes, and a bare pointer would not
// compile. Should an id appear twice, the first row wins.
template <size_t N>
static const char* find_name(const tagNameRow (&table)[N], int id) {
  for (const tagNameRow& row : table)
    if (row.id == id) return row.name;
  return nullptr;
}

// The longest text, DOWNLOAD_-2147483648, takes 20 characters and the NUL, so 32 bytes hold any
// int.
static char DownloadNumberBuffer[32];
// Separate from the download buffer, so a modulation lookup does not overwrite a download name
// still in use.
static char ModulationNumberBuffer[32];

const char* GetDownloadName(int id) {
  // Id 0 has a row of its own, INVALID, and so does not reach the numbered form.
  if (const char* name = find_name(DownloadNameTable, id)) return name;
  snprintf(DownloadNumberBuffer, sizeof DownloadNumberBuffer, "DOWNLOAD_%d", id);
  return DownloadNumberBuffer;
}

const char* GetModulationName(int id) {
  if (const char* name = find_name(ModulationNameTable, id)) return name;
  snprintf(ModulationNumberBuffer, sizeof ModulationNumberBuffer, "MODULATION_%d", id);
  return ModulationNumberBuffer;
}
