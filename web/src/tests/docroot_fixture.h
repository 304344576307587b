// A document root with three pages, made the working directory for the test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "form_submit.h"
#include "temp_dir.h"
#include "test_values.h"

class DocrootTest : public ::testing::Test {
 protected:
  // The old working directory is stored before the chdir, because TearDown() goes back to it while
  // root still exists. The journal is emptied so that entries of an earlier test do not count in
  // this one, and test_post_forms() sets a form context whose token is the one in formToken.
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    previous = here;
    root.write("t.html", "view @a@ @b@ @c@");
    root.write("ok.html", "ok @a@ @b@ @c@");
    root.write("err.html", "err @a@ @b@ @c@");
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    test_value_journal().clear();
    test_post_forms();
  }
  void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }

  const std::string formToken = test_form_token();
  TempDir root;
  std::string previous;
};

// A VALUE block with all five keys.
inline std::string valueBlock(const std::string& name, const std::string& type, const std::string& defaultText = "",
                              const std::string& path = "") {
  return "VALUE(" + name + ")={\nTYPE=" + type + "\nCFG=\nDEFAULT=" + defaultText + "\nMETHOD=\nPATH=" + path +
         "\n}\n";
}

// A NAMESPACE block around the given value blocks.
inline std::string namespaceBlock(const std::string& key, int clone, const std::string& cgi,
                                  const std::string& values = "", const std::string& templateFile = "t.html") {
  // values stands directly before the closing brace, so it must be empty or end with a newline, as
  // the result of valueBlock() does; several value blocks can simply be joined.
  return "NAMESPACE(" + templateFile + ")={\nKEY=" + key + "\nCLONE=" + std::to_string(clone) + "\nCGI=" + cgi +
         "\nONSUCCESS=ok.html\nONERROR=err.html\n" + values + "}\n";
}
