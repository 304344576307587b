/*
 * Decides whether a path may be served by resolving it and comparing it with the folder that was
 * current when set_served_root ran. served_path converts and checks a requested path, served_entry
 * checks a name found by a search. Before set_served_root runs both let names through, and after
 * it fails both refuse.
 */
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "peer_name.h"
#include "server.h"

namespace {

char served_root[PATH_MAX];
// A client works on local files unconfined; a server whose folder cannot be resolved serves nothing.
enum { not_serving, confined, unresolved } confinement = not_serving;

bool under_root(const char* resolved) {
  size_t n = std::strlen(served_root);
  // This root already ends in a slash, so the test of the next character below would not fit it.
  if (std::strcmp(served_root, "/") == 0) return true;
  // The character after the prefix counts too: with the root "/srv/a", "/srv/ab" is outside.
  return std::strncmp(resolved, served_root, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/');
}

bool has_parent_component(const char* path) {
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, '/');
    size_t n = end ? size_t(end - p) : std::strlen(p);
    // Only a whole component counts: "a/../b" is found, "a/..b" is not.
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// Resolves what exists of the path: the path itself, or else the directory that would hold it.
bool resolves_inside(const char* path) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) return under_root(resolved);
  // Only a missing file is judged by its directory, as for an upload; any other error refuses the
  // path.
  if (errno != ENOENT) return false;
  char dir[DOS_PATH_MAX + 1], name[DOS_PATH_MAX + 1];
  split_name(path, dir, name);
  return realpath(dir, resolved) && under_root(resolved);
}

}  // namespace

bool set_served_root() {
  confinement = realpath(".", served_root) ? confined : unresolved;
  return confinement == confined;
}

bool served_path(const char* dos_path, char* unix_path) {
  if (!dos_to_unix_pathname(dos_path, unix_path)) return false;
  if (confinement == not_serving) return true;
  if (confinement == unresolved || has_control_bytes(dos_path)) return false;
  if (unix_path[0] == '/' || has_parent_component(unix_path)) return false;
  return resolves_inside(unix_path[0] ? unix_path : ".");
}

bool served_entry(const char* dir, const char* name) {
  // With no confinement the answer is true, with an unresolved folder false.
  if (confinement != confined) return confinement == not_serving;
  char path[2 * DOS_PATH_MAX + 2];
  std::snprintf(path, sizeof path, "%s/%s", dir, name);
  return resolves_inside(path);
}
