/*
 * Turns a request path into a finished page: the list asks its namespaces in turn until one
 * recognises the path. A namespace answers to its cgi path, which shows the stored values, and to
 * its key followed by a query, which parses, writes and applies them before a result page is
 * filled. The values do this work and are handed the namespace itself, so instance must name the
 * requested clone before they are called.
 */
#include "namespace.h"

#include <cstring>
#include <string>

#include "form_token.h"
#include "http_reply.h"
#include "text_copy.h"
#include "value.h"
#include "vorn_file.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

static const char* const unit = "include/namespace";

// Each of the namespace's pages must exist when storage.ini is read.
static void requireFile(const char* name) {
  vornFile file(name);
  (void)file.Size();
}

vornNamespace::vornNamespace(const char* templateFile, const char* key, int clone, const char* cgi,
                             const char* onsuccess, const char* onerror)
    : templateFile(nullptr), key(nullptr), cloneCount(clone), cgi(nullptr), onerror(nullptr), onsuccess(nullptr),
      values(vornEngineCapacity) {
  // The destructor does not run for an object whose constructor throws, so the copies are freed
  // here. All five pointers start as null, which makes delete[] harmless for those not reached.
  try {
    this->templateFile = vorn_copy_text(templateFile, unit);
    this->key = vorn_copy_text(key, unit);
    this->cgi = vorn_copy_text(cgi, unit);
    this->onsuccess = vorn_copy_text(onsuccess, unit);
    this->onerror = vorn_copy_text(onerror, unit);
    requireFile(templateFile);
    requireFile(onsuccess);
    requireFile(onerror);
  } catch (...) {
    delete[] this->templateFile;
    delete[] this->key;
    delete[] this->cgi;
    delete[] this->onsuccess;
    delete[] this->onerror;
    throw;
  }
}

vornNamespace::~vornNamespace() {
  delete[] templateFile;
  delete[] key;
  delete[] cgi;
  delete[] onsuccess;
  delete[] onerror;
}

vornNamespace& vornNamespace::operator+=(vornValue* value) {
  values += value;
  return *this;
}

// cgi for instance 0; else the number goes in front of the first ".cgi", or behind a cgi without one.
static std::string pagePath(const char* cgi, int instance) {
  if (instance == 0) return cgi;
  const char* suffix = strstr(cgi, ".cgi");
  if (suffix == nullptr) return std::string(cgi) + std::to_string(instance);
  // "page.cgi" with instance 2 gives "page2.cgi"; whatever follows the first ".cgi" is dropped.
  return std::string(cgi, static_cast<size_t>(suffix - cgi)) + std::to_string(instance) + ".cgi";
}

static std::string formPrefix(const char* key, int instance) {
  // The '?' closes the prefix: key "a" with instance 1 gives "a1?", which does not match a path
  // starting with "a12?".
  if (instance == 0) return std::string(key) + "?";
  return std::string(key) + std::to_string(instance) + "?";
}

void vornNamespace::ReadPage(const char* file, vornMemoryFile& page) {
  vornFile source(file);
  page.Set(source);
}

// Returns 0 for a shown page, the combined ParseValue results for a submitted form, and -1 when
// the path belongs to neither.
int vornNamespace::Parse(const char* path, vornMemoryFile& page) {
  // cloneCount counts the copies beyond instance 0, so the loop includes it and runs once even
  // with no clones.
  for (int i = 0; i <= cloneCount; i++) {
    instance = i;
    if (pagePath(cgi, i) != path) continue;
    ReadValues();
    vorn_report_log_string("MEET CGI NAMESPACE(%s)", cgi);
    ReadPage(templateFile, page);
    PathValues(page, vornModeView);
    return 0;
  }
  for (int j = 0; j <= cloneCount; j++) {
    std::string prefix = formPrefix(key, j);
    if (strncmp(path, prefix.c_str(), prefix.size()) != 0) continue;
    instance = j;
    vorn_report_log_string("MEET NAMESPACE KEY(%s)", prefix.c_str());
    // Comes before the values are read, parsed or written, and only for a query that at least one
    // value reports as changing something.
    if (ChangesOnSubmit(path)) vorn_check_form_submit(path);
    ReadValues();
    int changed = ParseValues(path);
    bool refused = AnyRefused();  // then file and adapters stay as they were
    if (changed != 0 && !refused) WriteValues();
    int applied = refused ? -1 : ApplyHotValues(0);
    const char* result = applied < 0 ? onerror : onsuccess;
    // applied is 0 or 1 here, so the mode is vornModeApplied or the number after it; the two modes
    // must stay adjacent.
    int mode = applied < 0 ? vornModeFailed : applied + vornModeApplied;
    ReadPage(result, page);
    PathValues(page, mode);
    return changed;
  }
  return -1;
}

bool vornNamespace::ChangesOnSubmit(const char* query) const {
  for (int i = 0; i < values.Count(); i++)
    if (values[i]->ChangesOnSubmit(query)) return true;
  return false;
}

bool vornNamespace::AnyRefused() const {
  for (int i = 0; i < values.Count(); i++)
    if (values[i]->Refused()) return true;
  return false;
}

void vornNamespace::ReadValues() {
  for (int i = 0; i < values.Count(); i++) values[i]->ReadValue(*this);
}

int vornNamespace::ParseValues(const char* query) {
  int changed = 0;
  // The |= calls ParseValue on every value, even after one has reported a change.
  for (int i = 0; i < values.Count(); i++) changed |= values[i]->ParseValue(*this, query);
  return changed;
}

void vornNamespace::WriteValues() {
  for (int i = 0; i < values.Count(); i++) values[i]->WriteValue(*this);
}

int vornNamespace::ApplyHotValues(int argument) {
  int result = 0;
  for (int i = 0; i < values.Count(); i++) {
    int applied = values[i]->ExecuteValue(*this, argument);
    // Stops at the first failing value; those before it have already been executed and are not
    // undone.
    if (applied != 0 && applied != 1) return -1;
    if (applied == 1) result = 1;
  }
  return result;
}

void vornNamespace::PathValues(vornMemoryFile& page, int mode) {
  if (strncmp(get_mime_type(page.GetName()), "text/html", 9) != 0) return;
  for (int i = 0; i < values.Count(); i++) values[i]->PathValue(*this, page, mode);
  vorn_fill_form_token(page);
}

vornNamespaceList::vornNamespaceList() : namespaces(vornEngineCapacity) {}

vornNamespaceList& vornNamespaceList::operator+=(vornNamespace* ns) {
  namespaces += ns;
  return *this;
}

int vornNamespaceList::Parse(const char* path, vornMemoryFile& page) {
  for (int i = 0; i < namespaces.Count(); i++) {
    int result = namespaces[i]->Parse(path, page);
    // Both results mean that the page is built, so the caller sees 0 either way. If two namespaces
    // match a path, the one added first answers.
    if (result == 0 || result == 1) return 0;
  }
  return -1;
}
