/*
 * Holds one process-wide form context, puts its token into outgoing pages and tests submitted
 * forms against it. Until vorn_set_form_context has stored a context with a token, each submit is
 * refused with an exception.
 */
#include "form_token.h"

#include <memory>

#include "session.h"
#include "value.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

const char* const vornFormTokenField = "form_token";
const char* const vornFormTokenHolder = "@form_token@";

static const char* const unit = "include/namespace";

static vornFormContext current;

void vorn_set_form_context(const vornFormContext& context) { current = context; }

const vornFormContext& vorn_form_context() { return current; }

void vorn_fill_form_token(vornMemoryFile& page) { page.Replace(vornFormTokenHolder, current.token.c_str()); }

void vorn_check_form_submit(const char* query) {
  if (!current.post) VORN_THROW(unit, vornExcBadArguments, 0, "a change must be sent by the page's form, not by a link");
  if (!current.sameOrigin) VORN_THROW(unit, vornExcBadArguments, 0, "the form was sent from a page of another site");
  std::unique_ptr<char[]> given(ParseString(query, vornFormTokenField));
  // The test for an empty stored token keeps an empty field from matching a context that has none.
  if (current.token.empty() || given == nullptr || !vorn_same_text(given.get(), current.token))
    VORN_THROW(unit, vornExcBadArguments, 0, "the form is out of date or not from this server; open the page again");
}
