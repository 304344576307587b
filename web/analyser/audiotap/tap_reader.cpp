// The line grammar of audio-tap traces. Lines of any other kind (the trace holds D-channel and other
// lines too) and lines whose arguments do not parse make nothing.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "audiotap_analyser.h"
#include "tap_names.h"

namespace {

constexpr int token_size = 80;

bool starts_with(const char* text, const char* keyword) { return strncmp(text, keyword, strlen(keyword)) == 0; }

std::string format_word(const char* format, unsigned value) {
  char text[16];
  snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Takes the next token of the same line: blanks are skipped but a line feed is not, so past the
// last token the result is an empty string. A token over 79 characters comes in pieces, its rest
// being the next token.
void vornAudioTapAnalyser::NextToken(char* token) {
  input->InputSkipSpaces();
  input->InputGetString(token, token_size);
}

void vornAudioTapAnalyser::ReadLogFile() {
  // 7 and 6 are the WAV format tags of mu-law and A-law.
  tagWaveParameters parameters{static_cast<uint16_t>(use_ulaw ? 7 : 6), 2, 8000, 8};
  // Without the WAV file the analysis goes on.
  wave.OpenOutput(vorn_wav_file(), &parameters);
  input->OpenInput();
  while (!input->AtEnd()) {
    ReadLine();
    // ReadLine may stop anywhere in its line; this drops what is left and makes sure that the loop
    // moves on.
    input->InputNextLine();
  }
  if (wave.IsOpen()) wave.CloseOutput();
  if (sample_count == 0) GiveEventsOwnSamples();
  EquilibrateDistance(event_kernel);
  EquilibrateDistance(event_eye);
}

// Header: [label:] ["[Ctrl" x x] then "-" K, or G K, or G "T" x K; K may follow a "[..." token.
void vornAudioTapAnalyser::ReadLine() {
  // In "(0007) - [*,3] SAMPLE[] 0102" the first token is passed over, the dash is found, [*,3] is
  // skipped and SAMPLE[] sends 0102 to ReadSamples. Without the dash one more token is skipped, or
  // two when that token is T.
  char token[token_size];
  NextToken(token);
  size_t length = strlen(token);
  if (length > 0 && token[length - 1] == ':') NextToken(token);
  if (strcmp(token, "[Ctrl") == 0) {
    NextToken(token);
    NextToken(token);
  }
  NextToken(token);
  if (strcmp(token, "-") != 0) {
    NextToken(token);
    if (strcmp(token, "T") == 0) NextToken(token);
  }
  char keyword[token_size];
  NextToken(keyword);
  if (starts_with(keyword, "[")) NextToken(keyword);
  if (starts_with(keyword, "SAMPLE")) {
    // Matters only for a keyword over 79 characters, whose tail would otherwise be read as
    // samples.
    input->InputSkipField();
    ReadSamples();
    return;
  }
  // Other lines carry one more token first; the event keyword follows it.
  NextToken(keyword);
  if (starts_with(keyword, "[")) NextToken(keyword);
  ReadEvent(keyword);
}

void vornAudioTapAnalyser::ReadSamples() {
  unsigned short word;
  input->InputSkipSpaces();
  // Ends at the line feed or at the first token that is not a word of at most 16 bits; samples
  // added before it stay.
  while (input->InputGetWord(&word)) {
    AddSample(word);
    input->InputSkipSpaces();
  }
}

void vornAudioTapAnalyser::ReadEvent(const char* keyword) {
  vornTapInput& in = *input;
  int number;
  unsigned short word;
  if (starts_with(keyword, "Download") || starts_with(keyword, "Overlay")) {
    in.InputSkipSpaces();
    if (in.InputGetInt(&number)) AddEvent(event_download, GetDownloadName(number));
  } else if (starts_with(keyword, "Page")) {
    in.InputSkipSpaces();
    // Pages are named by number + 10000; a number that would pass the range of int names nothing.
    if (in.InputGetInt(&number) && number <= INT_MAX - 10000) AddEvent(event_download, GetDownloadName(number + 10000));
  } else if (starts_with(keyword, "TRACE")) {
    in.InputSkipSpaces();
    if (in.InputGetWord(&word)) AddEvent(event_trace, format_word("%02X", word).c_str());
  } else if (starts_with(keyword, "TRAINPROGRESS")) {
    in.InputSkipSpaces();
    if (in.InputGetWord(&word)) AddEvent(event_training, format_word("%02X", word).c_str());
  } else if (starts_with(keyword, "KERNEL")) {
    std::string text;
    for (int i = 0; i < 8; i++) {
      in.InputSkipSpaces();
      // Words that do not parse are left out, and the event is added even when none does. KERNEL 1
      // 2 gives "0001 0002 " with a trailing blank.
      if (in.InputGetWord(&word)) text += format_word(i < 7 ? "%04X " : "%04X", word);
    }
    AddEvent(event_kernel, text.c_str());
  } else if (starts_with(keyword, "EYE")) {
    eye_flag = 1;
    unsigned short points[eye_points_per_event];
    for (unsigned short& point : points) {
      in.InputSkipSpaces();
      // InputGetWord leaves point unset when it fails, so a missing one must be zeroed here.
      if (!in.InputGetWord(&point)) point = 0;
    }
    // The text of an eye event holds these raw words, not a string.
    memcpy(AddEvent(event_eye, "")->text, points, sizeof points);
  } else if (starts_with(keyword, "CTS") || starts_with(keyword, "DCD")) {
    ReadLineChange(keyword);
  }
}

// "CTS"/"DCD" on (...) [modulation [word [token]]], or off.
void vornAudioTapAnalyser::ReadLineChange(const char* keyword) {
  char token[token_size];
  NextToken(token);
  if (starts_with(token, "off")) {
    AddEvent(event_line_change, (std::string(keyword) + " off").c_str());
    return;
  }
  if (!starts_with(token, "on")) return;
  NextToken(token);
  if (token[0] != '(') return;
  std::string text = std::string(keyword) + " on";
  vornTapInput& in = *input;
  int modulation;
  unsigned short word;
  in.InputSkipSpaces();
  if (in.InputGetInt(&modulation)) {
    text += std::string(" ") + GetModulationName(modulation);
    in.InputSkipSpaces();
    // The modulation is decimal, this word hexadecimal: "CTS on (0) 12 18 x" gives 0x18, which has
    // both bits, and the text "CTS on V.90 S TEP x".
    if (in.InputGetWord(&word)) {
      if (word & 0x08) text += " S";
      if (word & 0x10) text += " TEP";
      NextToken(token);
      text += std::string(" ") + token;
    }
  }
  AddEvent(event_line_change, text.c_str());
}
