#pragma once
// One write transaction around a caller's statements: committed when they all
// succeed, rolled back on the first failure, so either every change lands or
// none does.

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

// `body` returns a Status; its failure, or that of BEGIN or COMMIT, is the
// answer. IMMEDIATE takes the write lock at once, so a busy database fails
// before any statement has run. The three statements are kept on the
// connection: a store that records every read would otherwise parse them
// each time.
template <class Body>
Status transaction(Database& db, Body&& body) {
  if (auto begun = db.run_cached("BEGIN IMMEDIATE"); !begun) return begun;
  Status done = body();
  if (done) done = db.run_cached("COMMIT");
  if (!done && db.in_transaction()) (void)db.run_cached("ROLLBACK");
  return done;
}

}  // namespace core::sqlite
