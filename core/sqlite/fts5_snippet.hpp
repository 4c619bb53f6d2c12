#pragma once
// An FTS5 snippet in time that grows with the row: the SQL function
//   linear_snippet(<fts5 table>, <ellipsis>, <tokens>)
// answers what FTS5's own snippet(<table>, -1, '', '', <ellipsis>, <tokens>)
// answers, the same window of the same column, for windows of 2 tokens or more. FTS5's own scores each match
// by going over every match of the row again, so a row that repeats a
// searched word a million times keeps it busy for hours; this one slides
// two windows over the matches once, reading them where FTS5 keeps them.

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

inline constexpr const char* kLinearSnippet = "linear_snippet";

// Makes the function, and linear_bm25 (fts5_rank.hpp), known to the FTS5
// tables of this connection.
Status add_fts5_snippet(Database& db);

}  // namespace core::sqlite
