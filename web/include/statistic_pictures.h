// Placeholder pictures of the statistics and analysis pages.
#pragma once

// Writes the placeholder picture dir + file with the title and the text; a failure throws
// "File Not Found" with the file's path.
void vorn_create_default_statistic_pictures(const char* title, const char* text, const char* dir, const char* file);
