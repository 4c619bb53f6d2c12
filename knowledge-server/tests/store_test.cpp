// The knowledge base on a real file: what is found, by whom, and what a
// search text can and cannot do.
#include <gtest/gtest.h>

#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"
#include "knowledge-server/store.hpp"
#include "knowledge-server/text_file.hpp"

namespace thinkrel::knowledge {
namespace {

// A search bound no test result comes near.
constexpr std::size_t kAnyBytes = static_cast<std::size_t>(-1);

// Each test gets a new fixture, so it starts with an empty database file in its own directory.
// Members go in reverse order of declaration: store_ is let go before dir_, and swapping the two
// would take the directory object away while the store still has its file open.
class KnowledgeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = KnowledgeStore::open(dir_.path() / "knowledge.db");
    // A fatal failure here makes the framework skip the test body, which is why the tests use
    // store_ without checking it.
    ASSERT_TRUE(opened) << opened.error().chain();
    store_ = *opened;
  }

  // Title, type and language come from document_for, the same path an upload takes, so a test
  // steers them through the file name and the first heading. A failed add is recorded and yields a
  // default AddOutcome, letting the test run on to its own checks.
  AddOutcome add(std::string name, std::string content, std::string project = "", std::string scope = "global",
                 std::vector<std::string> tags = {}) {
    NewDocument doc = document_for(name, std::move(content), "upload");
    doc.project = std::move(project);
    doc.scope = std::move(scope);
    doc.tags = std::move(tags);
    auto added = store_->add(std::move(doc));
    EXPECT_TRUE(added) << added.error().chain();
    return added.value_or(AddOutcome{});
  }

  // Sorted by title, so callers compare which documents match and not their rank; tests about rank
  // call search directly. A failing search is recorded and gives an empty list.
  std::vector<std::string> titles_found(std::string_view text, std::optional<std::string> project = std::nullopt) {
    auto found = store_->search(text, 50, project, kAnyBytes);
    EXPECT_TRUE(found) << text << ": " << found.error().chain();
    std::vector<std::string> titles;
    for (const auto& d : found.value_or(SearchPage{}).results) titles.push_back(d.title);
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  core::testing::TempDir dir_;
  std::shared_ptr<KnowledgeStore> store_;
};

TEST_F(KnowledgeStoreTest, TheSameTextInTheSameProjectIsSkippedWithAReason) {
  const auto first = add("a.md", "# Alpha\nsome text", "p");
  EXPECT_TRUE(first.imported);
  // The name differs and the text and project do not, which shows that the file name plays no part
  // in the comparison. The refused add answers with the id of the document already held.
  const auto again = add("other.md", "# Alpha\nsome text", "p");
  EXPECT_FALSE(again.imported);
  EXPECT_EQ(again.id, first.id);
  EXPECT_NE(again.reason.find("already"), std::string::npos) << again.reason;
  // The same text under project q is a separate document, hence a count of 2 after three adds.
  EXPECT_TRUE(add("a.md", "# Alpha\nsome text", "q").imported);
  EXPECT_EQ(store_->count(), 2);
}

TEST_F(KnowledgeStoreTest, ASearchFindsGlobalDocumentsAndOnlyItsOwnProjectsIsolatedOnes) {
  add("g.md", "# Global\nshared lantern");
  add("p.md", "# Mine\nprivate lantern", "p", "isolated");
  add("q.md", "# Theirs\nother lantern", "q", "isolated");
  // Without a project only the global document matches; naming p adds Mine, while Theirs stays out
  // because it is isolated to q.
  EXPECT_EQ(titles_found("lantern"), (std::vector<std::string>{"Global"}));
  EXPECT_EQ(titles_found("lantern", "p"), (std::vector<std::string>{"Global", "Mine"}));
  // Diacritics fold, and the snippet is plain text.
  add("c.md", "# Café\nthe café opens");
  auto found = store_->search("cafe", 5, std::nullopt, kAnyBytes);
  ASSERT_TRUE(found && found->results.size() == 1);
  EXPECT_EQ(found->results.front().snippet.find('<'), std::string::npos);
  EXPECT_NE(found->results.front().snippet.find("café"), std::string::npos);
}

TEST_F(KnowledgeStoreTest, ASnippetIsOneLineWithSingleBlanks) {
  // In the first case line ends, tabs and doubled blanks between words each shrink to one blank
  // and those at the ends vanish, leaving "start fig tree".
  struct Case {
    const char* text;
    const char* snippet;
  } cases[] = {{"start\n\n  fig \t\r\n tree  \n", "start fig tree"}, {" \n fig", "fig"}, {"fig\n\n", "fig"}};
  for (const auto& c : cases) {
    auto added = add("s.md", c.text);
    auto found = store_->search("fig", 5, std::nullopt, kAnyBytes);
    ASSERT_TRUE(found && found->results.size() == 1);
    EXPECT_EQ(found->results.front().snippet, c.snippet) << c.text;
    // Every case holds the word fig, so a document left behind would make the next search return
    // two results and fail the size check.
    ASSERT_TRUE(store_->remove(added.id));
  }
}

TEST_F(KnowledgeStoreTest, AWordInTheTitleRanksFirst) {
  // The body of Other repeats the word three times, so plain word counting would put it first; the
  // title match has to outweigh that.
  add("body.md", "# Other\npear pear and more about a pear");
  add("title.md", "# Pear\nsomething else entirely, said at length");
  auto found = store_->search("pear", 5, std::nullopt, kAnyBytes);
  ASSERT_TRUE(found && found->results.size() == 2);
  EXPECT_EQ(found->results.front().title, "Pear");
  // Within fewer bytes than two results take, the best one is answered and the cut said.
  auto best = store_->search("pear", 5, std::nullopt, 400);
  ASSERT_TRUE(best && best->results.size() == 1 && best->cut);
  EXPECT_EQ(best->results.front().title, "Pear");
}

// The search's statement is kept on its connection from one search to the next.
TEST_F(KnowledgeStoreTest, ASearchCutShortHoldsNoReadAndLaterOnesSeeNewRowsAndTables) {
  add("one.md", "# Pear\npear");
  add("two.md", "# Two\npear pear and more");
  auto best = store_->search("pear", 5, std::nullopt, 400);
  ASSERT_TRUE(best && best->results.size() == 1 && best->cut);
  // A read still open on the search's connection would keep the log from being emptied.
  auto other = core::sqlite::Database::open(dir_.path() / "knowledge.db", core::sqlite::OpenMode::read_write_create);
  ASSERT_TRUE(other) << other.error().message();
  auto busy = other->first_row(core::sqlite::only_int64, "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_TRUE(busy) << busy.error().message();
  EXPECT_EQ(busy->value_or(-1), 0);
  // A schema change from another connection makes a statement prepared earlier out of date, so the
  // search below has to cope with that as well as with the new row.
  ASSERT_TRUE(other->exec("CREATE INDEX documents_created ON documents (created_at)"));
  add("three.md", "# Three\nonly pear");
  EXPECT_EQ(titles_found("pear"), (std::vector<std::string>{"Pear", "Three", "Two"}));
}

TEST_F(KnowledgeStoreTest, TagsComeBackAsTheyWereGiven) {
  // Quotes, backslashes, tabs, brackets, commas and non-ASCII letters are the characters that a
  // list stored as text could confuse with its own syntax.
  const std::vector<std::vector<std::string>> given = {
      {}, {"plain"}, {"a", "b c", "d-e_f"}, {"quo\"te", "back\\slash", "tab\there"}, {"ünï", "日本"}, {"[", "]", ","}};
  for (std::size_t i = 0; i < given.size(); ++i) {
    const auto added = add("t" + std::to_string(i) + ".md", "# Tagged " + std::to_string(i) + "\nmarker", "", "global", given[i]);
    auto doc = store_->get(added.id);
    ASSERT_TRUE(doc && *doc);
    EXPECT_EQ((*doc)->tags, given[i]) << i;
  }
  auto found = store_->search("marker", 50, std::nullopt, kAnyBytes);
  ASSERT_TRUE(found && found->results.size() == given.size());
  // "Tagged " is seven characters long, so substr(7) of "Tagged 3" is "3", the index of the tags
  // that document was given. Results can therefore come in any order.
  for (const auto& d : found->results)
    EXPECT_EQ(d.tags, given[static_cast<std::size_t>(std::stoi(d.title.substr(7)))]) << d.title;
  // Tags written in another layout of the same list read the same.
  auto other = core::sqlite::Database::open(dir_.path() / "knowledge.db", core::sqlite::OpenMode::read_write_create);
  ASSERT_TRUE(other && other->exec(R"(UPDATE documents SET tags = '[ "x" , "y\u0041" ]' WHERE title = 'Tagged 1')"));
  found = store_->search("marker", 50, std::nullopt, kAnyBytes);
  ASSERT_TRUE(found);
  for (const auto& d : found->results)
    if (d.title == "Tagged 1") EXPECT_EQ(d.tags, (std::vector<std::string>{"x", "yA"}));
}

TEST_F(KnowledgeStoreTest, SearchWordsAreTermsWhateverTheyHold) {
  add("t.md", "# Tea\nAND then the kettle NEAR a cup, its title x");
  const char* texts[] = {R"("kettle)", "kettle OR", "NOT kettle", "NEAR(kettle cup)", "kett*", "^kettle",
                         "(kettle", "kettle)", "title:x", "\"\"\"", "*", "-kettle", "kettle AND"};
  for (const char* text : texts) (void)titles_found(text);  // each must answer, not fail
  EXPECT_EQ(titles_found("kett*"), std::vector<std::string>{});  // no prefix search
  // The document itself contains the word AND, so both words match as plain terms. Read as an
  // operator, a leading AND would have nothing on its left.
  EXPECT_EQ(titles_found("AND kettle"), (std::vector<std::string>{"Tea"}));
  EXPECT_EQ(titles_found("title:x"), (std::vector<std::string>{"Tea"}));  // a phrase of two words, not a column filter
}

TEST_F(KnowledgeStoreTest, ListFiltersPagesAndCounts) {
  // The notes have no heading, so their titles are their file names.
  for (int i = 0; i < 5; ++i) add("n" + std::to_string(i) + ".md", "note " + std::to_string(i), "p", "global", {"t"});
  add("c.py", "print(1)", "", "global", {"code"});
  DocumentFilter f;
  f.tag = "t";
  f.limit = 2;
  f.offset = 1;
  // Newest first the notes run n4, n3, n2, n1, n0; skipping one and taking two gives n3 and n2.
  // The total of 5 counts all matches, whatever the limit and offset.
  auto page = store_->list(f);
  ASSERT_TRUE(page) << page.error().chain();
  EXPECT_EQ(page->second, 5);
  ASSERT_EQ(page->first.size(), 2u);
  EXPECT_EQ(page->first[0].title, "n3.md");  // newest first
  // Assigning a whole new filter also drops the tag, limit and offset set above.
  f = DocumentFilter{.doc_type = "code"};
  page = store_->list(f);
  ASSERT_TRUE(page && page->first.size() == 1);
  EXPECT_EQ(page->first[0].language, "python");
  auto projects = store_->projects();
  // c.py was added with an empty project, which is not listed as one.
  EXPECT_EQ(projects.value_or(std::vector<std::string>{}), std::vector<std::string>{"p"});
  auto tags = store_->tags();
  EXPECT_EQ(tags.value_or(std::vector<std::string>{}), (std::vector<std::string>{"code", "t"}));
}

TEST_F(KnowledgeStoreTest, ADeletedDocumentLeavesSearchTagsAndCount) {
  const auto a = add("a.md", "unique zebra", "", "global", {"animal"});
  // Each fallback in this test is the opposite of what is expected, so an error fails the check
  // instead of passing for the answer. Removing an id that is gone is no error, just false.
  ASSERT_TRUE(store_->remove(a.id).value_or(false));
  EXPECT_FALSE(store_->remove(a.id).value_or(true));
  EXPECT_TRUE(titles_found("zebra").empty());
  EXPECT_TRUE(store_->tags().value_or(std::vector<std::string>{"x"}).empty());
  EXPECT_EQ(store_->count(), 0);
  EXPECT_TRUE(add("a.md", "unique zebra").imported);  // its text may come again
}

TEST_F(KnowledgeStoreTest, DocumentsOutliveTheStore) {
  const auto a = add("a.md", "# Kept\nbody");
  // The fixture's store is let go first, so the text read below comes from the file and not from a
  // store still open.
  store_.reset();
  auto reopened = KnowledgeStore::open(dir_.path() / "knowledge.db");
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->count(), 1);
  auto doc = (*reopened)->get(a.id);
  ASSERT_TRUE(doc && *doc);
  EXPECT_EQ((*doc)->content, "# Kept\nbody");
  EXPECT_TRUE((*doc)->created_at.ends_with("Z"));
  // Recent writes sit in the -wal file, so it needs the same owner-only mode as the database. It
  // is checked while the reopened store is alive, since SQLite deletes it when the last connection
  // closes.
  for (const char* file : {"knowledge.db", "knowledge.db-wal"})
    EXPECT_EQ(core::testing::file_mode(dir_.path() / file), 0600u) << file;
}

}  // namespace
}  // namespace thinkrel::knowledge
