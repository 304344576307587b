// libgd takes texts as unsigned char*; it never writes to them.
#pragma once
#include <gd.h>

inline void chart_string(gdImagePtr image, gdFontPtr font, int x, int y, const char* text, int colour) {
  gdImageString(image, font, x, y, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), colour);
}

inline void chart_string_up(gdImagePtr image, gdFontPtr font, int x, int y, const char* text, int colour) {
  gdImageStringUp(image, font, x, y, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), colour);
}
