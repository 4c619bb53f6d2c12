// The pieces that turn outside text into a document: patterns, types,
// titles, tags, names and the search expression.
#include <gtest/gtest.h>

#include "knowledge-server/classify.hpp"
#include "knowledge-server/fts_query.hpp"
#include "knowledge-server/glob.hpp"

namespace thinkrel::knowledge {
namespace {

TEST(KnowledgeGlob, MatchesAsGitUsersExpect) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"**/*.md", "README.md", true},          {"**/*.md", "docs/a/b.md", true},
      {"**/*.md", "docs/a/b.mdx", false},      {"*.md", "docs/a.md", false},
      {"docs/**", "docs/a/b.txt", true},       {"docs/**/*.md", "docs/x.md", true},
      {"docs/**/*.md", "src/docs/x.md", false}, {"src/*.?pp", "src/a.cpp", true},
      {"src/*.?pp", "src/a.cc", false},        {"**", "any/thing", true},
      {"a*b*c", "aXbYc", true},                {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

// The extension's case does not matter, as "notes.MD" shows. Just the code files here have a
// language, and a name without an extension falls to "other", as ".txt" does.
TEST(KnowledgeClassify, TypeAndLanguageByExtension) {
  struct Case {
    const char* name;
    const char* type;
    const char* language;
  } cases[] = {
      {"notes.MD", "markdown", ""}, {"table.csv", "csv", ""},  {"feed.xml", "xml", ""},
      {"main.cpp", "code", "cpp"},  {"tool.py", "code", "python"}, {"conf.yml", "data", ""},
      {"data.json", "data", ""},    {"readme.txt", "other", ""},   {"Makefile", "other", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc_type_for(c.name), c.type) << c.name;
    EXPECT_EQ(language_for(c.name), c.language) << c.name;
  }
}

TEST(KnowledgeClassify, TitleFromFirstHeadingElseFileName) {
  // The first heading wins whatever its level, so "## Setup ##" beats the later "# Later", and its
  // closing marks are dropped.
  EXPECT_EQ(title_for("intro\n## Setup ##\n# Later\n", "a.md"), "Setup");
  // Neither a line inside a code fence nor a "#" without a space after it is a heading, which
  // leaves the file name.
  EXPECT_EQ(title_for("```\n# not a heading\n```\n#hashtag\n", "b.md"), "b.md");
  EXPECT_EQ(title_for("", "c.txt"), "c.txt");
}

TEST(KnowledgeClassify, TagsFromCommasOrJsonArray) {
  // Tags are trimmed, and empty and repeated ones dropped: four pieces come down to two, in order
  // of first appearance.
  EXPECT_EQ(parse_tags(" docs, api ,,docs "), (std::vector<std::string>{"docs", "api"}));
  EXPECT_EQ(parse_tags(R"(["a b", "c", ""])"), (std::vector<std::string>{"a b", "c"}));
  EXPECT_TRUE(parse_tags("  ").empty());
}

// A backslash is refused as well as a slash, whatever the platform's own separator is.
TEST(KnowledgeClassify, FileNamesThatArePathsAreRefused) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b"})
    EXPECT_FALSE(check_file_name(bad)) << bad;
  // Two dots are refused as the whole name, not as part of one.
  EXPECT_TRUE(check_file_name("notes..md"));
}

// An empty scope defaults to "global", a project of blanks counts as none, and the scope's case
// matters.
TEST(KnowledgeClassify, ScopeMustBeKnownAndIsolatedNeedsAProject) {
  EXPECT_EQ(check_scope("", ""), "global");
  EXPECT_EQ(check_scope("isolated", "p"), "isolated");
  EXPECT_FALSE(check_scope("isolated", " "));
  EXPECT_FALSE(check_scope("Global", ""));
}

TEST(KnowledgeMatchExpression, EveryWordIsAQuotedTerm) {
  EXPECT_EQ(match_expression("  hello   world "), R"("hello" "world")");
  // Inside quotes FTS5 reads OR, a column prefix and "*" as plain text, so user input cannot act
  // as query syntax. A quote within a word is doubled, which turns "hi" with its quotes into
  // """hi""".
  EXPECT_EQ(match_expression(R"(say "hi" OR title:x*)"), R"("say" """hi""" "OR" "title:x*")");
  EXPECT_EQ(match_expression(" \t\n"), "");
}

}  // namespace
}  // namespace thinkrel::knowledge
