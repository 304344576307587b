/* Decoding of one D-channel trace line: its direction, message label and colour class for the
 * trace viewer, and its rows for the D-channel page. */
#pragma once

#include "dchan/parse_rows.h"

/* 0 for a sent message ("D-X", "SIG-X"), 1 for a received one ("D-R", "SIG-R"), -1 for none. */
int vorn_mt_get_message_direction(const char* line);

/* Parses the line's message header; sets colour (-1 when the line cannot be parsed) and copies
 * the message label into label when it fits in size characters. Returns the label's length, 0
 * when the message type has no label, -1 when the line cannot be parsed or the label does not
 * fit. */
int Analise(const char* line, char* label, int size, int& colour);

int vorn_mt_get_message_label(const char* line, char* label, int size);

/* 3 call set-up, 2 alerting, proceeding, progress and connect, 1 clearing, 0 any other message
 * type, -1 when the line cannot be parsed. */
int vorn_mt_get_message_color(const char* line);

/* Writes the decoded text into text, cut after the last whole line that fits in size - 1
 * characters, and returns the number of characters written; 0 when the line has no message. */
int vorn_mt_translate_message(const char* line, char* text, int size);

/* The D-channel page's entry: -1 for a line that is no D-channel line; 1 when the message has no
 * label ("UNKNOWN" in label) or nothing was decoded; 0 when rows were filled (at most
 * row_count - 1 of them, then the row that ends the list). rows[0] ends the list unless 0 is
 * returned. */
int translate_message(char* line, char** message, int* direction, int* colour, char* label,
                      unsigned int label_size, char* text, unsigned int text_size,
                      _vorn_dchan_msg_parse_entry* rows, int row_count);

/* 1 when the line is a D-channel message of a known type, else 0. */
int vorn_dss1_known_message(const char* line);

/* The colour class of a D-channel message of a known type (as vorn_mt_get_message_color), -1 for
 * any other line: the trace viewer's test and colour of a line in one parse. */
int vorn_dss1_known_message_color(const char* line);
