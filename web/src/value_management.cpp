// The management browser page: title, current directory and its entries as the script array "dir".
#include "value_management.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "management.h"
#include "management_value.h"
#include "namespace.h"
#include "page_text.h"
#include "text_copy.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"
#include "vorns_control.h"

// Shows one directory of an adapter's management tree as a script array and carries out the form
// that the page submits. A submitted form goes through ParseValue, which runs an Exec or Write at
// once and keeps the directory to show and a line of result text in the object. PathValue then
// loads the template and fills in the adapter's number, identity, listing and that result. The two
// steps share no adapter connection: each opens its own vornManagement for the number taken from
// the namespace.
static const char* const unit = "src/value";
static const char* const rootPath = "\\";

// The root is copied, not pointed to, because SetDirectory and the destructor release the member
// with delete[]. A page drawn before any form is parsed therefore lists the root.
vornValueAdapterManagement::vornValueAdapterManagement(const char* cfg, const char* name, const char* path)
    : vornValue(cfg, name, vornMethodHot, path) {
  directory = vorn_copy_text(rootPath, unit);
}

vornValueAdapterManagement::~vornValueAdapterManagement() { delete[] directory; }

// Takes ownership: newDirectory must come from new[] and must not be the pointer already held,
// which is released first.
void vornValueAdapterManagement::SetDirectory(char* newDirectory) {
  delete[] directory;
  directory = newDirectory;
}

// The decoded form field, or "HTML Key Not Found" with the field's name.
static char* requiredField(const char* query, const char* key) {
  char* field = ParseString(query, key);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, key);
  return field;
}

// Returns 0 for an unknown operation too, leaving directory and result text as they were. A
// missing field or a failing adapter call leaves by exception instead.
int vornValueAdapterManagement::ParseValue(const vornNamespace& ns, const char* query) {
  vornPtr operation(requiredField(query, "operation"));
  int adapter = AdapterNumber(ns);
  if (strcmp(operation, "Read") == 0) {
    char* ls = requiredField(query, "ls");
    // The object takes the buffer before the check, so an exception from the check cannot leak it;
    // ls stays valid because directory now points to the same text.
    SetDirectory(ls);
    vorn_man_check_element(ls, 0);
  } else if (strcmp(operation, "Exec") == 0) {
    SetDirectory(requiredField(query, "dir"));
    vornPtr fn(requiredField(query, "fn"));
    // Checked before the adapter is opened, so an exception here means that nothing has been
    // executed.
    vorn_man_check_element(fn, 0);
    vornManagement management(adapter);
    management.Execute(fn);
    // Set after Execute has returned, so a call that throws leaves no success message behind.
    done = std::string("Ran ") + static_cast<char*>(fn) + ".";
  } else if (strcmp(operation, "Write") == 0) {
    SetDirectory(requiredField(query, "dir"));
    vornPtr var(requiredField(query, "var"));
    vornPtr val(requiredField(query, "val"));
    vorn_man_check_element(var, 0);
    vornManagement management(adapter);
    management.Write(var, val);
    done = std::string("Wrote ") + static_cast<char*>(val) + " to " + static_cast<char*>(var) + ".";
  }
  return 0;
}

// Whatever is not plainly a Read counts as a change, including a query without an operation field.
bool vornValueAdapterManagement::ChangesOnSubmit(const char* query) const {
  std::unique_ptr<char[]> operation(::ParseString(query, "operation"));
  return operation == nullptr || strcmp(operation.get(), "Read") != 0;
}

// A failed reach of an adapter numbered 100 or above shows as "Bad Arguments" with the cause's errno.
static void requireReachable(int adapter) {
  try {
    vornManagement probe(adapter);
  } catch (vornException& failure) {
    VORN_THROW(unit, vornExcBadArguments, failure.GetError(), "");
  }
}

struct AdapterIdentity {
  std::string title;
  std::string state;  // the card's state; empty for an adapter without a card
};

// A number with a card takes its identity from the card's properties. Without a card, numbers up
// to 99 throw, while 100 and above are asked through a management connection: 7 without a card is
// "Bad Arguments", 100 is probed.
static AdapterIdentity identify(int adapter) {
  AdapterIdentity identity;
  int cardType = vorns_get_card(adapter);
  if (cardType >= 0) {
    char serial[256];
    if (vorns_get_card_properties(adapter, "serial number", serial, sizeof(serial)) < 1)
      VORN_THROW(unit, vornExcBadArguments, errno, "");
    char state[256];
    // Unlike the serial number, a state that cannot be read is no error; it just stays empty.
    if (vorns_get_card_properties(adapter, "card state", state, sizeof(state)) >= 1) identity.state = state;
    identity.title = vorn_card_model_name(cardType) + ", SN: " +
                     vorn_serial_text(static_cast<unsigned int>(strtol(serial, nullptr, 10)));
    return identity;
  }
  if (adapter <= 99) VORN_THROW(unit, vornExcBadArguments, errno, "");
  // Run first so that an unreachable adapter ends in "Bad Arguments" instead of the exception the
  // next constructor would throw itself.
  requireReachable(adapter);
  vornManagement management(adapter);
  identity.title = management.GetName()[0] != 0 ? management.GetName() : "Vorn";
  identity.title += ", SN: " + vorn_serial_text(management.GetSerial());
  return identity;
}

std::string vorn_adapter_title(int adapter) { return identify(adapter).title; }

// Puts name, value and dname between script quotes as they are, so callers must pass text already
// fit for a script string.
static void addEntry(std::string& listing, int index, const std::string& name, const std::string& value,
                     int attribute, const char* itype, int dtype, const std::string& dname) {
  char line[64];
  snprintf(line, sizeof(line), "dir[%d] = new Object();\n", index);
  listing += line;
  listing += "dir[" + std::to_string(index) + "].Name = \"" + name + "\";\n";
  listing += "dir[" + std::to_string(index) + "].Value = \"" + value + "\";\n";
  listing += "dir[" + std::to_string(index) + "].Attribute = " + std::to_string(attribute) + ";\n";
  listing += "dir[" + std::to_string(index) + "].itype = \"" + itype + "\";\n";
  listing += "dir[" + std::to_string(index) + "].dtype = " + std::to_string(dtype) + ";\n";
  listing += "dir[" + std::to_string(index) + "].dname = \"" + dname + "\";\n";
}

// The entry "." comes first; parent and root follow only below the root. With three elements the
// root gives dir[0] to dir[3] and the closing dir[4]; a lower directory gives dir[0] to dir[5] and
// the closing dir[6].
static std::string listingOf(int adapter, const char* directory) {
  std::string current = vorn_script_string(directory);
  std::string root = vorn_script_string(rootPath);
  std::string listing = "\n";
  int index = 0;
  addEntry(listing, index++, ".", "x", 4, "DIR", 1, current);
  if (strcmp(directory, rootPath) != 0) {
    // Two more than the length leaves room for the root's backslash and terminator even when
    // directory is empty. A parent cut from the path is shorter than the path itself.
    vornPtr parent(static_cast<int>(strlen(directory)) + 2);
    extractPreviousPath(parent, directory);
    addEntry(listing, index++, ".&nbsp;.", "x", 4, "DIR", 1, vorn_script_string(parent));
    addEntry(listing, index++, root, "x", 4, "DIR", 1, root);
  }
  vornManagement management(adapter);
  management.Read(directory);
  for (const _vorn_man_var_header* element = management.GetFirstIE(); element != nullptr;
       element = management.GetNextIE(element)) {
    std::string path(reinterpret_cast<const char*>(vorn_man_path(element)), element->path_length);
    std::string name = vorn_script_string(path.c_str());
    char text[vornManValueTextSize];
    if (GetMIFVarValue(element, text) < 0) VORN_THROW(unit, vornExcBadArguments, 0, name.c_str());
    addEntry(listing, index++, name, vorn_script_string(text), GetMIFVarIconClass(element),
             GetMIFVarTypeName(element), 0, current);
  }
  // One extra entry with Attribute 0 and no other field follows the last real one.
  listing += "dir[" + std::to_string(index) + "] = new Object();\n";
  listing += "dir[" + std::to_string(index) + "].Attribute = 0;\n";
  return listing;
}

void vornValueAdapterManagement::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  {
    vornFile source(ns.GetTemplate());
    page.Set(source);
  }
  int adapter = AdapterNumber(ns);
  page.Replace(("@" + std::string(cfg) + "@").c_str(), std::to_string(adapter).c_str());
  // Comes before the listing, so an adapter that cannot be identified throws before its directory
  // is read.
  AdapterIdentity identity = identify(adapter);
  page.Replace(("@" + std::string(path) + "@").c_str(), vorn_script_string(identity.title.c_str()).c_str());
  page.Replace(("@" + std::string(path) + "_state@").c_str(), vorn_script_string(identity.state.c_str()).c_str());
  ReplacePlaceholder(page, listingOf(adapter, directory).c_str());
  // The result text repeats form fields, so it is converted for a script string like the rest; it
  // is empty when nothing was run.
  page.Replace(("@" + std::string(name) + "_done@").c_str(), vorn_script_string(done.c_str()).c_str());
}

vornValue* vorn_create_management_value(const vornValueBlock& block) {
  return new vornValueAdapterManagement(block.cfg, block.name, block.path);
}
