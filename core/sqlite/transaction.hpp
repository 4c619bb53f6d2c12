#pragma once
// One write transaction around a caller's statements: committed when they all
// succeed, rolled back on the first failure, so either every change lands or
// none does.

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

// `body` returns a Status; its failure, or that of BEGIN or COMMIT, is the
// answer. IMMEDIATE takes the write lock at once, so a busy database fails
// before any statement has run.
template <class Body>
Status transaction(Database& db, Body&& body) {
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return begun;
  Status done = body();
  if (done) done = db.exec("COMMIT");
  if (!done && db.in_transaction()) (void)db.exec("ROLLBACK");
  return done;
}

}  // namespace core::sqlite
