// The linear snippet and rank against FTS5's own, row by row, on documents
// of every shape a snippet's window or a score cares about; and a row that
// FTS5's own snippet would take hours over.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sqlite/fts5_snippet.hpp"
#include "core/testing/temp_env.hpp"

namespace core::sqlite {
namespace {

struct Doc {
  std::string title, content;
};

// Each test gets a fresh database file with one FTS5 table, t. The helpers call FTS5's function
// and ours in the same SELECT, so both see the same row and phrases.
class Fts5Snippet : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Database::open(dir_.path() / "s.db", OpenMode::read_write_create);
    if (!db) throw std::runtime_error(db.error().chain());
    db_.emplace(std::move(*db));
    // SQLite registers functions per connection, so this has to run on db_ itself before a query
    // names linear_snippet or linear_bm25.
    ASSERT_TRUE(add_fts5_snippet(*db_));
    // The tokenizer strips accents and splits at punctuation: "cafe" finds "café", and "e-mail"
    // becomes a phrase of two tokens, e and mail. The cases below lean on both.
    ASSERT_TRUE(db_->exec("CREATE VIRTUAL TABLE t USING fts5(title, content, tokenize='unicode61 remove_diacritics 2')"));
  }

  void add(const Doc& d) { ASSERT_TRUE(db_->run("INSERT INTO t (title, content) VALUES (?1, ?2)", d.title, d.content)); }

  struct Pair {
    std::string theirs, ours;
  };
  // FTS5's snippet and ours of every row that matches.
  std::vector<Pair> both(const std::string& match, int tokens = 24) {
    auto rows = db_->rows(
        [](const Statement& s) -> Result<Pair> {
          Row row(s);
          // Braced initialisers run left to right, which keeps the first column in theirs and the
          // second in ours. Arguments of an ordinary call would have no such order.
          Pair p{row.text(), row.text()};
          return row.finish(std::move(p));
        },
        "SELECT snippet(t, -1, '', '', '…', ?2), linear_snippet(t, '…', ?2) FROM t WHERE t MATCH ?1 ORDER BY rowid",
        match, tokens);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed query is
    // recorded here and gives an empty list.
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    return rows ? *rows : std::vector<Pair>{};
  }

  void expect_same(const std::string& match, std::size_t at_least, int tokens = 24) {
    const auto pairs = both(match, tokens);
    // Without a minimum, a query that matched nothing would pass, since the loop would have
    // nothing to compare.
    EXPECT_GE(pairs.size(), at_least) << match;
    for (const auto& p : pairs) EXPECT_EQ(p.ours, p.theirs) << match;
  }

  // The rank: bm25's score and ours of every row that matches, to the last bit.
  void expect_same_rank(const std::string& match, std::size_t at_least) {
    auto rows = db_->rows(
        [](const Statement& s) -> Result<std::pair<double, double>> {
          Row row(s);
          std::pair scores{row.real(), row.real()};
          return row.finish(std::move(scores));
        },
        "SELECT bm25(t, 2.0, 1.0), linear_bm25(t, 2.0, 1.0) FROM t WHERE t MATCH ?1 ORDER BY rowid", match);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_GE(rows->size(), at_least) << match;
    for (const auto& [theirs, ours] : *rows) EXPECT_EQ(ours, theirs) << match;
  }

  // Declared before db_ and so destroyed after it: the connection closes while its directory still
  // exists.
  core::testing::TempDir dir_;
  std::optional<Database> db_;
};

// Numbers the words in a cycle of seven: words("pear", 3) is "pear0 pear1 pear2", and the eighth
// is pear0 again. These are tokens of their own, so a query for "pear" does not match them.
std::string words(const std::string& word, int n, const std::string& between = " ") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? between : "") + word + std::to_string(i % 7);
  return out;
}

TEST_F(Fts5Snippet, AnswersWhatFts5sOwnAnswers) {
  const std::string filler = words("filler", 60);
  const Doc docs[] = {
      {"Pear", "a short text about a pear"},
      {"", "  leading blanks, then pear and then the end.  "},
      {"Long", filler + " pear " + filler},
      {"At the end", filler + " pear"},
      {"At the start", "pear " + filler},
      {"Two words far apart", "apple " + filler + " pear " + filler},
      {"Two words near", filler + " apple and pear " + filler + " apple"},
      {"Sentences", filler + ". Then a sentence: with a pear in it. " + filler + ": pear again " + filler},
      {"Punctuation without blanks", filler + ".pear:" + filler + ". \t\n\r pear"},
      {"pear in the title and the text", filler + " pear"},
      {"Repeats", words("pear", 200)},
      {"A phrase", filler + " e-mail about a pear " + filler},
      {"Café crème", "un café, une crème " + filler},
  };
  for (const auto& d : docs) add(d);
  struct Case {
    std::string match;
    // A minimum for the two helpers, not the exact count. Phrases side by side must both occur in
    // a row, while OR needs only one.
    std::size_t rows;
  } const cases[] = {
      {"\"pear\"", 10}, {"\"apple\" \"pear\"", 2}, {"\"apple\" OR \"pear\"", 11}, {"\"e-mail\" \"pear\"", 1},
      {"\"cafe\"", 1},  {"\"filler3\"", 9},         {"\"pear0\" \"pear5\"", 1},
      // Two phrases that begin at the same token, in either order.
      {"\"apple and\" \"apple\"", 1}, {"\"apple\" \"apple and\"", 1},
  };
  for (const auto& c : cases) {
    expect_same_rank(c.match, c.rows);
    expect_same(c.match, c.rows);
    expect_same(c.match, c.rows, 5);
    expect_same(c.match, c.rows, 2);
  }
}

// Rows of words drawn from a few, with the marks that start sentences.
TEST_F(Fts5Snippet, AnswersWhatFts5sOwnAnswersOnManyRows) {
  const char* vocabulary[] = {"pear", "apple", "fig", "plum", "kiwi", "lime", "date", "yam"};
  const char* gaps[] = {" ", " ", " ", ". ", ": ", ", ", "\n", ".", " - "};
  // The fixed seed lets a failing row come back on the next run.
  std::mt19937 random(7);
  ASSERT_TRUE(db_->exec("BEGIN"));
  for (int row = 0; row < 300; ++row) {
    Doc d;
    for (auto* part : {&d.title, &d.content}) {
      // Titles get 0 to 7 words and texts 0 to 119, so empty columns and texts shorter than the
      // window are possible.
      const int n = static_cast<int>(random() % (part == &d.title ? 8 : 120));
      for (int i = 0; i < n; ++i) *part += std::string(vocabulary[random() % 8]) + gaps[random() % 9];
    }
    add(d);
  }
  ASSERT_TRUE(db_->exec("COMMIT"));
  for (const char* match : {"\"pear\"", "\"fig\" \"yam\"", "\"kiwi\" OR \"lime\" OR \"date\"", "\"plum\" \"apple\""}) {
    expect_same_rank(match, 10);
    for (int tokens : {24, 7, 2}) expect_same(match, 10, tokens);
  }
}

// FTS5's own compares each hit with every other; a million hits in a row
// would take it hours. This one answers the window at the start.
TEST_F(Fts5Snippet, AMillionHitsInARow) {
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "pear ";
  add({"many", text});
  auto found = db_->first_row(only_text, "SELECT linear_snippet(t, '…', 24) FROM t WHERE t MATCH 'pear'");
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_TRUE(*found);
  std::string expected;
  // The window is the first 24 words, joined by 23 blanks. It starts where the text does, so no
  // mark leads it; the text goes on after it, so one mark follows.
  for (int i = 0; i < 24; ++i) expected += i ? " pear" : "pear";
  EXPECT_EQ(**found, expected + "…");
}

TEST_F(Fts5Snippet, WrongArgumentsAreAnError) {
  // The queries need a matching row: the arguments are checked when the function is called, and
  // without a hit it never is.
  add({"pear", "pear"});
  struct Case {
    const char* call;
    const char* error;
  } const cases[] = {
      {"linear_snippet(t, '…')", "wrong number of arguments to function linear_snippet()"},
      {"linear_snippet(t, '…', 1)", "linear_snippet() takes a window of at least 2 tokens"},
  };
  for (const auto& c : cases) {
    auto wrong = db_->first_row(only_text, std::string("SELECT ") + c.call + " FROM t WHERE t MATCH 'pear'");
    ASSERT_FALSE(wrong) << c.call;
    EXPECT_EQ(wrong.error().message(), c.error);
  }
}

}  // namespace
}  // namespace core::sqlite
