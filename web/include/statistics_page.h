// The call statistics page: the call log and its rotated copies counted and drawn as pictures.
#pragma once

class vornMemoryFile;
struct _vorn_log_statistics;

// Draws the placeholder pictures into dir, counts the call log and its copies ".1", ".2", ... up to
// the first missing one, draws the charts and fills the page: "@name@" ("1" when the call log
// exists, else "0"), "@adapter_load@" (the adapter pictures as script data) and "@skipped@" (the
// records left out for a malformed start time).
void vorn_fill_call_history_statistics(const char* name, const char* dir, const char* callLog,
                                       _vorn_log_statistics* statistics, const char* placeholderText,
                                       vornMemoryFile& page);

// A bar chart of count values labelled from first_label on into dir + file; a failure leaves the
// picture as it was.
void draw_chart(const char* title, const char* dir, const char* file, const unsigned long* values, int count,
                int first_label);
// A pie of the largest values, largest first, into dir + file; the caller's values are all 0 afterwards.
// Without any non-zero value nothing is drawn.
void draw_pie(const char* title, const char* dir, const char* file, unsigned long* values, unsigned long count,
              const char* const* labels);
