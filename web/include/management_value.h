// Management variables as the pages show them, and form texts as the value bytes of a write.
#pragma once

#include "vorn_man.h"

// Room for the text of any element's value (a MIF_NUMBER of 248 bytes) and its NUL.
enum : int { vornManValueTextSize = 1240 };

const char* GetMIFVarTypeName(const _vorn_man_var_header* element);
// 3 marked by the server, 2 writable, 4 directory, 5 executable, 1 anything else.
int GetMIFVarIconClass(const _vorn_man_var_header* element);
// The value as text into vornManValueTextSize bytes; its length, 0 for a type without a text form,
// -1 when the type does not support the element's size or its value is shorter than that size.
int GetMIFVarValue(const _vorn_man_var_header* element, char* text);

enum vornManEncoding {
  vornManEncoded,       // send value bytes
  vornManNothingToSend, // a type that is not written: the write ends without error
  vornManRefused,       // a type the client does not know: the write fails
};
// The value bytes (at most 255) a write of text sends to a variable of type and declared size.
vornManEncoding vorn_man_encode_value(unsigned char type, unsigned char size, const char* text,
                                      unsigned char* value, unsigned short* length);
