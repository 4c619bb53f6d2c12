/*
 * Bounds a connection's statements in time through its one progress handler, set on construction
 * and cleared on destruction.
 */
#include "core/sqlite/deadline.hpp"

namespace core::sqlite {

Deadline::Deadline(Database& db, const Clock& clock, std::chrono::milliseconds limit)
    : db_(db), clock_(clock), end_ms_(clock.now_ms() + limit.count()) {
  // The handler keeps `this`, so the object must stay put.
  db_.on_progress(kSteps, [this] { return passed(); });
}

Deadline::~Deadline() { db_.on_progress(0, {}); }

bool Deadline::passed() {
  if (!passed_ && clock_.now_ms() >= end_ms_) passed_ = true;
  return passed_;
}

}  // namespace core::sqlite
