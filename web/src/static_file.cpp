/*
 * Sends index.html or a file under images/ and ends the process, whatever the outcome. The name is
 * checked for ways out of the folder before the file system is asked; then a folder is replaced by
 * its index.html, and only after that is the result held against the permitted names. The code
 * relies on send_error not returning.
 */
#include "static_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "form_token.h"
#include "http_reply.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

static bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

static bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ".." counts only as a whole path part: "images/../x" is refused, "images/a..b" is not.
static bool illegal(const std::string& file) {
  return startsWith(file, "/") || file == ".." || startsWith(file, "../") ||
         file.find("/../") != std::string::npos || endsWith(file, "/..");
}

[[noreturn]] static void protectedFile() { send_error(403, "Forbidden", nullptr, "File is protected."); }

// The main page carries the form token of its Log out form: built for each session, so without a time.
[[noreturn]] static void serveIndex(const std::string& file) {
  try {
    vornMemoryFile page(file.c_str());
    vorn_fill_form_token(page);
    // Length() is asked after the token has been filled in, since that can change the page's size.
    send_headers(200, "Ok", nullptr, get_mime_type(file.c_str()), static_cast<long>(page.Length()), -1);
    vorn_out_html_data(page.GetData(), page.Length());
  } catch (vornException&) {
    protectedFile();
  }
  exit(0);
}

void vorn_serve_static(const std::string& requested, const std::string& path) {
  std::string file = requested;
  if (illegal(file)) send_error(400, "Bad Request", nullptr, "Illegal filename.");
  struct stat status;
  if (stat(file.c_str(), &status) != 0) send_error(404, "Not Found", nullptr, "File not found.");
  if (S_ISDIR(status.st_mode)) {
    if (!endsWith(file, "/")) {
      // Without the final slash a browser would resolve the page's relative links against the
      // parent folder.
      std::string location = "Location: " + path + "/";
      send_error(302, "Found", location.c_str(), "Directories must end with a slash.");
    }
    std::string index = file + "index.html";
    // On success status describes index.html instead of the folder, and the size and time sent
    // below are taken from it.
    if (stat(index.c_str(), &status) != 0) {
      vorn_report_log_string("Forbidden access to directory '%s'", file.c_str());
      protectedFile();
    }
    file = index;
  }
  // "./index.html" is what a request for the folder "./" has become by now.
  if (!startsWith(file, "images/") && file != "index.html" && file != "./index.html") {
    vorn_report_log_string("Forbidden access to file '%s'", file.c_str());
    protectedFile();
  }
  if (!startsWith(file, "images/")) serveIndex(file);
  // Opened before the headers go out, while a 403 can still be sent instead.
  FILE* in = fopen(file.c_str(), "rb");
  if (in == nullptr) protectedFile();
  send_headers(200, "Ok", nullptr, get_mime_type(file.c_str()), static_cast<long>(status.st_size), status.st_mtime);
  char buffer[8192];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), in)) > 0) fwrite(buffer, 1, count, stdout);
  fclose(in);
  fflush(stdout);
  exit(0);
}
