/*
 * Chooses the Content-Type for a file name by comparing the text from its last dot with a fixed
 * table.
 */
#include <cstring>

#include "http_reply.h"

// HTML types must begin with "text/html": PathValues and vorn_serve_cgi compare just these nine
// characters, leaving the charset free.
static const struct {
  const char* suffix;
  const char* type;
} mimeTypes[] = {
    {".html", "text/html; charset=iso-8859-1"},
    {".htm", "text/html; charset=iso-8859-1"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".png", "image/png"},
    {".css", "text/css"},
    {".au", "audio/basic"},
    {".tar", "application/x-tar"},
    {".gz", "application/x-gzip"},
    {".wav", "audio/wav"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
    {".qt", "video/quicktime"},
    {".mpeg", "video/mpeg"},
    {".mpe", "video/mpeg"},
    {".vrml", "model/vrml"},
    {".wrl", "model/vrml"},
    {".midi", "audio/midi"},
    {".mid", "audio/midi"},
    {".mp3", "audio/mpeg"},
    {".pac", "application/x-ns-proxy-autoconfig"},
    {".ico", "image/x-icon"},  // the pages' icon
};

const char* get_mime_type(const char* name) {
  // "a.tar.gz" is looked up as ".gz". The comparison is exact, so ".HTML" finds no row and becomes
  // text/plain.
  const char* dot = strrchr(name, '.');
  if (dot != nullptr)
    for (const auto& row : mimeTypes)
      if (strcmp(dot, row.suffix) == 0) return row.type;
  return "text/plain; charset=iso-8859-1";
}
