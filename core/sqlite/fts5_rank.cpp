#include "core/sqlite/fts5_rank.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace core::sqlite {
namespace {

// What a query's score needs of the whole table, found at its first row.
struct Table {
  double average_tokens = 0;  // a row's, over all columns
  std::vector<double> idf;    // of each phrase
  std::vector<double> frequency;  // of each phrase in the row at hand, weighed by column
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* rows) {
  ++*static_cast<sqlite3_int64*>(rows);
  return SQLITE_OK;
}

int table_of(const Fts5ExtensionApi* api, Fts5Context* fts, Table*& out) {
  out = static_cast<Table*>(api->xGetAuxdata(fts, 0));
  if (out) return SQLITE_OK;
  auto* t = new Table;
  const int phrases = api->xPhraseCount(fts);
  t->idf.resize(static_cast<std::size_t>(phrases));
  t->frequency.resize(static_cast<std::size_t>(phrases));
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) t->average_tokens = static_cast<double>(tokens) / static_cast<double>(rows);
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    sqlite3_int64 hit = 0;
    rc = api->xQueryPhrase(fts, i, &hit, count_row);
    // bm25's own: IDF = log((N - n + 0.5) / (n + 0.5)), at least 1e-6.
    const double idf = std::log((static_cast<double>(rows - hit) + 0.5) / (static_cast<double>(hit) + 0.5));
    t->idf[static_cast<std::size_t>(i)] = idf <= 0.0 ? 1e-6 : idf;
  }
  if (rc == SQLITE_OK) rc = api->xSetAuxdata(fts, t, [](void* p) { delete static_cast<Table*>(p); });
  else delete t;  // xSetAuxdata frees what it is given when it fails
  if (rc == SQLITE_OK) out = t;
  return rc;
}

int score_row(const Fts5ExtensionApi* api, Fts5Context* fts, int argc, sqlite3_value** argv, double& score) {
  constexpr double k1 = 1.2, b = 0.75;
  Table* t = nullptr;
  if (int rc = table_of(api, fts, t); rc != SQLITE_OK) return rc;
  std::fill(t->frequency.begin(), t->frequency.end(), 0.0);
  // Phrase by phrase, each in its own order, as bm25 adds them up.
  for (int phrase = 0; phrase < static_cast<int>(t->idf.size()); ++phrase) {
    Fts5PhraseIter iter{};
    int column = 0, offset = 0;
    if (int rc = api->xPhraseFirst(fts, phrase, &iter, &column, &offset); rc != SQLITE_OK) return rc;
    for (; column >= 0; api->xPhraseNext(fts, &iter, &column, &offset))
      t->frequency[static_cast<std::size_t>(phrase)] += argc > column ? sqlite3_value_double(argv[column]) : 1.0;
  }
  int tokens = 0;
  if (int rc = api->xColumnSize(fts, -1, &tokens); rc != SQLITE_OK) return rc;
  const double d = tokens;
  score = 0.0;
  for (std::size_t i = 0; i < t->idf.size(); ++i) {
    const double f = t->frequency[i];
    score += t->idf[i] * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * d / t->average_tokens)));
  }
  score = -1.0 * score;
  return SQLITE_OK;
}

// Called from SQLite's C code, which no exception may cross.
void linear_bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                 sqlite3_value** argv) {
  try {
    double score = 0.0;
    if (int rc = score_row(api, fts, argc, argv, score); rc != SQLITE_OK) return sqlite3_result_error_code(context, rc);
    sqlite3_result_double(context, score);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) {
    sqlite3_result_error(context, "linear_bm25() failed", -1);
  }
}

}  // namespace

int add_linear_bm25(fts5_api* api) { return api->xCreateFunction(api, kLinearBm25, nullptr, linear_bm25, nullptr); }

}  // namespace core::sqlite
