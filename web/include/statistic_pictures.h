// Placeholder pictures of the statistics and analysis pages, and the names of a request's pictures.
#pragma once
#include <string>

// How long a request's pictures are kept for the page that shows them.
enum : int { vornPictureKeepSeconds = 600 };

// A name prefix of a request's own pictures: dir + kind + "-" + 16 random hex digits + "-", so that
// concurrent pages never share a picture file. Pictures of that kind older than
// vornPictureKeepSeconds are removed first.
std::string vorn_request_pictures(const char* dir, const char* kind);

// Writes the placeholder picture dir + file with the title and the text; a failure throws
// "File Not Found" with the file's path.
void vorn_create_default_statistic_pictures(const char* title, const char* text, const char* dir, const char* file);
