#include "core/sqlite/fts5_snippet.hpp"

#include "core/sqlite/fts5_hits.hpp"
#include "core/sqlite/fts5_rank.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace core::sqlite {
namespace {

using fts5::Hit;
using fts5::Hits;

// The hits of one column whose offsets lie in [from, from + tokens), for
// windows that only move forward, scored as FTS5 scores a snippet's window:
// 1000 for each phrase it holds and 1 for each further hit.
class Window {
 public:
  Window(const Hits& column_start, int phrases, int tokens)
      : first_(column_start), last_(column_start), column_(column_start.hit().column), held_(phrases, 0),
        tokens_(tokens) {}

  int score(std::int64_t from) {
    while (!last_.done() && last_.hit().column == column_ && last_.hit().offset < from + tokens_) {
      if (held_[last_.hit().phrase]++ == 0) ++phrases_;
      ++count_;
      newest_ = last_.hit();
      last_.next();
    }
    while (count_ > 0 && first_.hit().offset < from) {
      if (--held_[first_.hit().phrase] == 0) --phrases_;
      --count_;
      first_.next();
    }
    return 1000 * phrases_ + (count_ - phrases_);
  }
  // The window's first and last hit (it holds one).
  Hit first() const { return first_.hit(); }
  Hit last() const { return newest_; }

 private:
  Hits first_, last_;     // the window is [first_, last_)
  int column_;
  std::vector<int> held_;  // hits of each phrase in the window
  std::int64_t tokens_;
  int phrases_ = 0, count_ = 0;
  Hit newest_;
};

// The tokens of a column that begin a sentence as FTS5 sees one: the first,
// and each one after blanks that follow a '.' or a ':'.
struct Sentences {
  const char* text = nullptr;
  int position = 0;
  std::vector<int> starts;

  static int each(void* self, int flags, const char*, int, int start, int) {
    auto& s = *static_cast<Sentences*>(self);
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    if (s.position == 0) {
      s.starts.push_back(0);
    } else {
      int i = start - 1;
      char c = 0;
      for (; i >= 0; --i) {
        c = s.text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      }
      if (i != start - 1 && (c == '.' || c == ':')) s.starts.push_back(s.position);
    }
    ++s.position;
    return SQLITE_OK;
  }
};

// Where the tokens `first` and `last` of a column begin and end in its text.
struct Span {
  int first, last;
  int position = 0;
  int begin = -1, end = -1;

  static int each(void* self, int flags, const char*, int, int start, int stop) {
    auto& s = *static_cast<Span*>(self);
    if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
    if (s.position == s.first) s.begin = start;
    if (s.position == s.last) {
      s.end = stop;
      return SQLITE_DONE;  // nothing after it is needed
    }
    ++s.position;
    return SQLITE_OK;
  }
};

struct Best {
  int score = 0;
  int column = 0;
  std::int64_t start = 0;
  int column_size = 0;
};

int best_window(const Fts5ExtensionApi* api, Fts5Context* fts, int tokens, Best& best) {
  const int phrases = api->xPhraseCount(fts), columns = api->xColumnCount(fts);
  Hits at;
  if (int rc = at.start(api, fts); rc != SQLITE_OK) return rc;
  while (!at.done()) {
    const int column = at.hit().column;
    if (column >= columns) return SQLITE_CORRUPT_VTAB;
    int size = 0;
    if (int rc = api->xColumnSize(fts, column, &size); rc != SQLITE_OK) return rc;
    Sentences sentences;
    if (size > tokens) {
      int length = 0;
      if (int rc = api->xColumnText(fts, column, &sentences.text, &length); rc != SQLITE_OK) return rc;
      if (int rc = api->xTokenize(fts, sentences.text, length, &sentences, Sentences::each); rc != SQLITE_OK) return rc;
    }
    Window at_hit(at, phrases, tokens), at_sentence(at, phrases, tokens);
    std::size_t sentence = 0;
    // The column's hits follow one another.
    for (; !at.done() && at.hit().column == column; at.next()) {
      const Hit hit = at.hit();
      if (hit.offset > size) return SQLITE_CORRUPT_VTAB;
      // The window from this hit, moved back to hold its hits in the middle.
      const int score = at_hit.score(hit.offset);
      if (score > best.score) {
        const std::int64_t first = at_hit.first().offset;
        const std::int64_t last = at_hit.last().offset + api->xPhraseSize(fts, at_hit.last().phrase);
        std::int64_t start = first - (tokens - (last - first)) / 2;
        if (start + tokens > size) start = size - tokens;
        if (start < 0) start = 0;
        best = {score, column, start, size};
      }
      // The window from the start of the hit's sentence, which counts a
      // little more, the more for the column's first.
      if (sentences.starts.empty()) continue;
      while (sentence + 1 < sentences.starts.size() && sentences.starts[sentence + 1] <= hit.offset) ++sentence;
      if (sentences.starts[sentence] < hit.offset) {
        const int from_sentence =
            at_sentence.score(sentences.starts[sentence]) + (sentences.starts[sentence] == 0 ? 120 : 100);
        if (from_sentence > best.score) best = {from_sentence, column, sentences.starts[sentence], size};
      }
    }
  }
  return SQLITE_OK;
}

void snippet_of_row(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                    sqlite3_value** argv) {
  if (argc != 2) {
    sqlite3_result_error(context, "wrong number of arguments to function linear_snippet()", -1);
    return;
  }
  const auto* ellipsis_text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string ellipsis = ellipsis_text ? ellipsis_text : "";
  const int tokens = sqlite3_value_int(argv[1]);
  if (tokens < 2) {
    // FTS5's own answers the whole column up to its last hit for a window of one.
    sqlite3_result_error(context, "linear_snippet() takes a window of at least 2 tokens", -1);
    return;
  }
  Best best;
  int rc = best_window(api, fts, tokens, best);
  const char* text = nullptr;
  int length = 0;
  if (rc == SQLITE_OK) rc = api->xColumnText(fts, best.column, &text, &length);
  if (rc == SQLITE_OK && best.column_size == 0) rc = api->xColumnSize(fts, best.column, &best.column_size);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  if (!text) return;  // NULL, as FTS5's own answers then
  const std::int64_t last = best.start + tokens - 1;
  const bool to_the_end = last >= best.column_size - 1;
  Span span{.first = static_cast<int>(best.start), .last = static_cast<int>(last)};
  rc = api->xTokenize(fts, text, length, &span, Span::each);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  const int begin = best.start > 0 && span.begin >= 0 ? span.begin : 0;
  const int end = to_the_end || span.end < 0 ? length : span.end;
  std::string out = best.start > 0 ? ellipsis : "";
  out.append(text + begin, static_cast<std::size_t>(end - begin));
  if (!to_the_end) out += ellipsis;
  sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Called from SQLite's C code, which no exception may cross.
void linear_snippet(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                    sqlite3_value** argv) {
  try {
    snippet_of_row(api, fts, context, argc, argv);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) {
    sqlite3_result_error(context, "linear_snippet() failed", -1);
  }
}

}  // namespace

Status add_fts5_snippet(Database& db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.db_.get(), "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK)
    return fail(std::string("FTS5 is not there: ") + sqlite3_errmsg(db.db_.get()));
  sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
  (void)sqlite3_step(raw);
  sqlite3_finalize(raw);
  if (!api) return fail("FTS5 is not there");
  if (api->xCreateFunction(api, kLinearSnippet, nullptr, linear_snippet, nullptr) != SQLITE_OK)
    return fail(std::string("add ") + kLinearSnippet + ": " + sqlite3_errmsg(db.db_.get()));
  if (add_linear_bm25(api) != SQLITE_OK)
    return fail(std::string("add ") + kLinearBm25 + ": " + sqlite3_errmsg(db.db_.get()));
  return {};
}

}  // namespace core::sqlite
