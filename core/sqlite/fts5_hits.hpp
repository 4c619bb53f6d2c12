#pragma once
// A row's hits for the FTS5 functions of our own, read from each phrase's
// list of places where FTS5 keeps it. FTS5's own numbered hits (xInst)
// build a list of all of them, twelve bytes a hit: 27 MB for a row that
// repeats a word two million times, for each search that ranks or cuts
// such a row.

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace core::sqlite::fts5 {

struct Hit {
  int phrase = 0;
  int column = 0;
  int offset = 0;  // in tokens, in its column
};

// The hits of a row one after another in the order FTS5 numbers them: by
// column, then offset, then phrase. A copy moves on by itself.
class Hits {
 public:
  // SQLITE_OK, or FTS5's error for the row.
  int start(const Fts5ExtensionApi* api, Fts5Context* fts) {
    api_ = api;
    fts_ = fts;
    phrases_.resize(api->xPhraseCount(fts));
    for (int i = 0; i < static_cast<int>(phrases_.size()); ++i) {
      auto& p = phrases_[i];
      if (int rc = api->xPhraseFirst(fts, i, &p.iter, &p.column, &p.offset); rc != SQLITE_OK) return rc;
    }
    pick();
    return SQLITE_OK;
  }

  bool done() const { return at_ < 0; }
  const Hit& hit() const { return hit_; }
  void next() {
    auto& p = phrases_[at_];
    api_->xPhraseNext(fts_, &p.iter, &p.column, &p.offset);
    pick();
  }

 private:
  struct Phrase {
    Fts5PhraseIter iter{};
    int column = -1, offset = 0;  // column -1: no more
  };

  // The phrase whose next hit comes first; the lower phrase of a tie, as in FTS5's order.
  void pick() {
    at_ = -1;
    for (int i = 0; i < static_cast<int>(phrases_.size()); ++i) {
      const Phrase& p = phrases_[i];
      if (p.column >= 0 && (at_ < 0 || std::pair(p.column, p.offset) < std::pair(phrases_[at_].column, phrases_[at_].offset)))
        at_ = i;
    }
    if (at_ >= 0) hit_ = {at_, phrases_[at_].column, phrases_[at_].offset};
  }

  const Fts5ExtensionApi* api_ = nullptr;
  Fts5Context* fts_ = nullptr;
  std::vector<Phrase> phrases_;
  Hit hit_;
  int at_ = -1;
};

}  // namespace core::sqlite::fts5
