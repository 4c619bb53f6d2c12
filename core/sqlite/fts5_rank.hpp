#pragma once
// An FTS5 rank whose memory does not grow with the row: the function
//   linear_bm25(<fts5 table>, <weight of each column>...)
// answers what FTS5's own bm25() answers, the same score to the last bit,
// counting a row's hits phrase by phrase where FTS5 keeps them; bm25() has
// FTS5 build a list of every hit of the row first, twelve bytes a hit. A
// search ranks with it by "<table>.rank MATCH 'linear_bm25(2.0, 1.0)'".

#include <sqlite3.h>

namespace core::sqlite {

inline constexpr const char* kLinearBm25 = "linear_bm25";

// Makes the function known through `api`; SQLite's status.
int add_linear_bm25(fts5_api* api);

}  // namespace core::sqlite
