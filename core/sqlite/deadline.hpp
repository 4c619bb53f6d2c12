#pragma once
// A bound on the time one piece of work on a connection may take: while the
// deadline lives, a statement of the connection still running once `limit`
// has passed on `clock` fails as interrupted, and `passed()` says that this
// was why. Its owner may also ask `passed()` between rows.
//
//   core::sqlite::Deadline deadline(db, core::SteadyClock::instance(), 5s);
//   auto rows = stmt.each(...);
//   if (!rows && deadline.passed()) ...  // out of time, not a failure of the data

#include <chrono>
#include <cstdint>

#include "core/base/clock.hpp"
#include "core/sqlite/database.hpp"

namespace core::sqlite {

class Deadline {
 public:
  // SQLite asks the clock every this many virtual-machine steps.
  static constexpr int kSteps = 1000;

  Deadline(Database& db, const Clock& clock, std::chrono::milliseconds limit);
  ~Deadline();  // the connection's statements run unbounded again
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // True once the limit has passed (it stays so).
  bool passed();

 private:
  Database& db_;
  const Clock& clock_;
  std::int64_t end_ms_;
  bool passed_ = false;
};

}  // namespace core::sqlite
