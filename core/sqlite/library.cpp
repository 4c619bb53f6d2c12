#include "core/sqlite/library.hpp"

#include <sqlite3.h>

namespace core::sqlite {

void start_library() {
  // Counting every allocation takes a lock shared by all connections, about
  // a tenth of a busy writer's time; nobody here reads the counts.
  static const bool started = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize() == SQLITE_OK;
  }();
  (void)started;
}

}  // namespace core::sqlite
