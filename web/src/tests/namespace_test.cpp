/*
 * Runs namespaces end to end: a test writes storage text into a temporary document root, reads it
 * into a list, offers a request path and compares the page that comes back. A view reads the
 * values and fills the template, while a submit also parses, writes and applies them before it
 * fills the success or error page. The test value classes note these steps in a shared journal,
 * which the tests compare to check the order and to see what was skipped. Submits also depend on
 * the form context set beforehand, which holds the session's token and says whether the request is
 * a same-origin POST.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docroot_fixture.h"
#include "namespace.h"
#include "storage.h"
#include "value_table.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

namespace {

// Builds a new list for each request, so nothing carries over between two calls except the files
// in the root, the journal and the form context.
class EngineTest : public DocrootTest {
 protected:
  // Reads storage text and offers path (a submit with the session's form token behind its query);
  // returns the list's result and fills page.
  int offer(const std::string& storage, const std::string& path, vornMemoryFile& page) {
    return offerRaw(storage, test_with_form_token(path), page);
  }
  // Offers the path exactly as given, for tests that supply their own token or none. Parse gets
  // its namespaces from ReadNamespaces, so storage.ini has to be written first. Exceptions from
  // either step go through to the test.
  int offerRaw(const std::string& storage, const std::string& path, vornMemoryFile& page) {
    root.write("storage.ini", storage);
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    reader.ReadNamespaces(list);
    return list.Parse(path.c_str(), page);
  }
  std::string pageFor(const std::string& storage, const std::string& path) {
    vornMemoryFile page;
    if (offer(storage, path, page) != 0) return "<none>";
    return page.GetData();
  }
};

}  // namespace

// With 2 clones the adapters run from 0 to 2, and a path without a number means adapter 0. The
// number goes before the extension in a view path (/adapter1.cgi) but after the whole key in a
// submit (/setup.cgi1?a=1). A number above the clone count matches nothing, and neither does a
// view path with a query.
TEST_F(EngineTest, ClonedPagePaths) {
  std::string storage = namespaceBlock("/setup.cgi", 2, "/adapter.cgi", valueBlock("a", "RESULT"));
  struct Case {
    const char* path;
    const char* page;
  } cases[] = {
      {"/adapter.cgi", "view 0 adapter 0 @b@ @c@"},
      {"/adapter1.cgi", "view 0 adapter 1 @b@ @c@"},
      {"/adapter2.cgi", "view 0 adapter 2 @b@ @c@"},
      {"/adapter3.cgi", "<none>"},
      {"/adapter.cgi?x=1", "<none>"},
      {"/setup.cgi", "<none>"},  // without "?" not a submit
      {"/setup.cgi?a=1", "ok 10 adapter 0 @b@ @c@"},
      {"/setup.cgi1?a=1", "ok 10 adapter 1 @b@ @c@"},
      {"/setup.cgi2?", "ok 10 adapter 2 @b@ @c@"},
      {"/setup.cgi3?", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageFor(storage, c.path), c.page) << c.path;
}

TEST_F(EngineTest, CgiWithoutSuffixAndNoClones) {
  EXPECT_EQ(pageFor(namespaceBlock("/k", 1, "/page", valueBlock("a", "RESULT")), "/page1"),
            "view 0 adapter 1 @b@ @c@");
  // Without clones every value gets the adapter number -1.
  EXPECT_EQ(pageFor(namespaceBlock("/k", 0, "/page", valueBlock("a", "RESULT")), "/page"),
            "view 0 adapter -1 @b@ @c@");
  // A clone count of -1 takes the page out of use, unlike 0, which serves it without adapter
  // numbers.
  EXPECT_EQ(pageFor(namespaceBlock("/k", -1, "/page", valueBlock("a", "RESULT")), "/page"), "<none>");
}

// Both namespaces of the first storage claim /p, and the template shows which one answered. The
// second storage checks that the search goes on past a namespace that does not match.
TEST_F(EngineTest, FirstNamespaceInFileWins) {
  root.write("other.html", "other");
  std::string storage = namespaceBlock("/k", 0, "/p") + namespaceBlock("/k", 0, "/p", "", "other.html");
  EXPECT_EQ(pageFor(storage, "/p"), "view @a@ @b@ @c@");
  EXPECT_EQ(pageFor(namespaceBlock("/k", 0, "/q") + namespaceBlock("/k2", 0, "/p", "", "other.html"), "/p"),
            "other");
}

TEST_F(EngineTest, ViewReadsThenFillsTemplate) {
  EXPECT_EQ(pageFor(namespaceBlock("/k", 0, "/p", valueBlock("a", "NOTE", "first")), "/p"),
            "view first @b@ @c@");
  // A view never parses, writes or applies, so these two entries are the whole journal.
  std::vector<std::string> expected = {"a:Read", "a:Path"};
  EXPECT_EQ(test_value_journal(), expected);
}

TEST_F(EngineTest, SubmitParsesWritesAppliesAndShowsSuccess) {
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "NOTE", "old", "a.txt") +
                                                        valueBlock("b", "RESULT", "0"));
  vornMemoryFile page;
  EXPECT_EQ(offer(storage, "/k?a=new+text", page), 0);  // the list reports a built page
  EXPECT_STREQ(page.GetData(), "ok new text 10 adapter -1 @c@");
  EXPECT_EQ(root.read("a.txt"), "new text");
  // Each step runs over all values before the next one starts. A fault while parsing b therefore
  // comes before anything of a is written, and the page is filled after the last value was
  // applied.
  std::vector<std::string> expected = {"a:Read",  "b:Read",    "a:Parse",   "b:Parse", "a:Write",
                                       "b:Write", "a:Execute", "b:Execute", "a:Path",  "b:Path"};
  EXPECT_EQ(test_value_journal(), expected);
}

// The submitted text equals what Read found in a.txt, so a:Write is missing from the journal while
// a:Execute stays. Applying does not depend on a change.
TEST_F(EngineTest, UnchangedSubmitStillAppliesButWritesNothing) {
  root.write("a.txt", "same");
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "NOTE", "", "a.txt"));
  EXPECT_EQ(pageFor(storage, "/k?a=same"), "ok same @b@ @c@");
  std::vector<std::string> expected = {"a:Read", "a:Parse", "a:Execute", "a:Path"};
  EXPECT_EQ(test_value_journal(), expected);
}

// The highest apply result sets the mode that the pages show: 0 gives 10 and 1 gives 11, both on
// the success page. A result of 2 or a negative one gives mode -1 and the error page, and stops
// the remaining values. In the row 0, 2, 0 the third value is never applied, hence 2 executions.
TEST_F(EngineTest, ApplyResultChoosesPageAndMode) {
  struct Case {
    const char* results[3];
    const char* page;
    int executed;
  } cases[] = {
      {{"0", "0", "0"}, "ok 10 adapter -1 10 adapter -1 10 adapter -1", 3},
      {{"0", "1", "0"}, "ok 11 adapter -1 11 adapter -1 11 adapter -1", 3},
      {{"0", "2", "0"}, "err -1 adapter -1 -1 adapter -1 -1 adapter -1", 2},
      {{"1", "-3", "1"}, "err -1 adapter -1 -1 adapter -1 -1 adapter -1", 2},
  };
  for (const Case& c : cases) {
    // The rows share one journal, so entries left from the previous row would be counted again.
    test_value_journal().clear();
    std::string storage = namespaceBlock("/k", 0, "/p",
                                         valueBlock("a", "RESULT", c.results[0]) +
                                             valueBlock("b", "RESULT", c.results[1]) +
                                             valueBlock("c", "RESULT", c.results[2]));
    EXPECT_EQ(pageFor(storage, "/k?"), c.page);
    int executed = 0;
    for (const std::string& entry : test_value_journal()) executed += entry.find(":Execute") != std::string::npos;
    EXPECT_EQ(executed, c.executed);
  }
}

// Value a finds no field of its name in the query. The exception has to leave Parse with its type
// intact, since the caller tells faults apart by it.
TEST_F(EngineTest, ValueFaultsReachTheCaller) {
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "NOTE"));
  vornMemoryFile page;
  try {
    offer(storage, "/k?other=1", page);
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcHtmlKeyNotFound);
  }
}

// PathValues goes by the extension in the page's name. The same content stays untouched as
// picture.jpg and is filled as page.htm, so image bytes that happen to look like a placeholder
// survive.
TEST_F(EngineTest, OnlyHtmlPagesAreFilled) {
  root.write("picture.jpg", "@a@");
  vornNamespace ns("t.html", "/k", 0, "/p", "ok.html", "err.html");
  ns += vornFindValueClass("NOTE")->create(vornValueBlock{"a", "", "x", vornMethodHot, ""});
  vornMemoryFile page;
  page += "@a@";
  page.SetName("picture.jpg");
  ns.PathValues(page, 0);
  EXPECT_STREQ(page.GetData(), "@a@");
  page.SetName("page.htm");
  ns.ReadValues();
  ns.PathValues(page, 0);
  EXPECT_STREQ(page.GetData(), "x");
}

// A submit that may change something is taken only as a POST of this server's own form: anything
// else is refused before any value reads, parses, writes or applies.
TEST_F(EngineTest, ForgedSubmitsChangeNothing) {
  root.write("a.txt", "old");
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "NOTE", "", "a.txt"));
  // The first two rows send the right token, so they are refused for the method or the origin
  // alone.
  std::string withToken = "/k?a=new&form_token=" + formToken;
  struct Case {
    const char* what;
    bool post;
    bool sameOrigin;
    std::string token;  // the session's
    std::string path;
    const char* why;
  } cases[] = {
      {"a GET (an image link)", false, true, formToken, withToken, "not by a link"},
      {"another site's page", true, false, formToken, withToken, "another site"},
      {"no token", true, true, formToken, "/k?a=new", "out of date"},
      {"a wrong token", true, true, formToken, "/k?a=new&form_token=" + std::string(64, 'e'), "out of date"},
      {"a shorter token", true, true, formToken, "/k?a=new&form_token=" + std::string(63, 'f'), "out of date"},
      {"no session", true, true, "", "/k?a=new&form_token=", "out of date"},
  };
  for (const Case& c : cases) {
    vornFormContext form;
    form.token = c.token;
    form.post = c.post;
    form.sameOrigin = c.sameOrigin;
    // Replaces the context for the whole process, so it has to be set again for every row, before
    // the request is offered.
    vorn_set_form_context(form);
    test_value_journal().clear();
    vornMemoryFile page;
    try {
      offerRaw(storage, c.path, page);
      ADD_FAILURE() << c.what;
    } catch (vornException& e) {
      EXPECT_EQ(e.GetType(), vornExcBadArguments) << c.what;
      EXPECT_NE(std::string(e.GetInfo()).find(c.why), std::string::npos) << c.what << ": " << e.GetInfo();
    }
    // The file alone would not show a value that was read or parsed before the refusal; the empty
    // journal does.
    EXPECT_TRUE(test_value_journal().empty()) << c.what;
    EXPECT_EQ(root.read("a.txt"), "old") << c.what;
  }
}

// Whether a submit needs the form depends on the classes of its values. SHOW changes nothing, so a
// plain GET is enough, while one NOTE beside it makes the whole submit need a POST with the token.
TEST_F(EngineTest, ShowingSubmitsMayComeAsLinks) {
  vornFormContext form;
  form.token = formToken;
  vorn_set_form_context(form);  // a GET without token
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "SHOW", "0"));
  EXPECT_EQ(pageFor(storage, "/k?x=1"), "ok 10 adapter -1 @b@ @c@");
  // One value that changes something is enough to need the form.
  std::string mixed = namespaceBlock("/k", 0, "/p", valueBlock("a", "SHOW", "0") + valueBlock("b", "NOTE"));
  vornMemoryFile page;
  EXPECT_THROW(offerRaw(mixed, "/k?b=1", page), vornException);
}

// The token placeholder is filled without a value of that name in storage, at every place it
// occurs, so a result page can carry a form for the next submit.
TEST_F(EngineTest, FormTokenFillsViewAndResultPages) {
  root.write("t.html", "<input name=\"form_token\" value=\"@form_token@\"> @a@");
  root.write("ok.html", "done @form_token@ @form_token@");
  std::string storage = namespaceBlock("/k", 0, "/p", valueBlock("a", "RESULT", "0"));
  EXPECT_EQ(pageFor(storage, "/p"), "<input name=\"form_token\" value=\"" + formToken + "\"> 0 adapter -1");
  EXPECT_EQ(pageFor(storage, "/k?x=1"), "done " + formToken + " " + formToken);
}
