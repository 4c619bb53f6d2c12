/*
 * Runs one prepared SQLite statement: values are bound, step moves to a row, and the column
 * getters copy values out of it. A failed bind, step or reset becomes an error with the
 * connection's latest message, so that message is read before another call can replace it. Getters
 * need a current row, that is, a step that returned true.
 */
#include "core/sqlite/statement.hpp"

#include <sqlite3.h>

namespace core::sqlite {
namespace {

const char* kind_name(int kind) {
  switch (kind) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

}  // namespace

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Status Statement::check_bind(int rc) const {
  if (rc == SQLITE_OK) return {};
  return fail(sqlite3_errmsg(sqlite3_db_handle(stmt_.get())));
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call. Under bind_borrowed, SQLITE_STATIC
// keeps only the pointer, so the text must outlive the binding.
Status Statement::bind_text(int index, std::string_view value) {
  return check_bind(sqlite3_bind_text64(stmt_.get(), index, value.data(), value.size(),
                                        borrow_text_ ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_.get(), index, value));
}

Status Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_.get(), index)); }

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(sqlite3_errmsg(sqlite3_db_handle(stmt_.get())));
}

// SQLite repeats the last failed step's error here, so a failure may belong to the earlier run.
Status Statement::reset() {
  if (sqlite3_reset(stmt_.get()) != SQLITE_OK) return fail(sqlite3_errmsg(sqlite3_db_handle(stmt_.get())));
  return {};
}

void Statement::clear() {
  (void)sqlite3_reset(stmt_.get());
  (void)sqlite3_clear_bindings(stmt_.get());
}

Status Statement::expect_kind(int index, int kind) const {
  // Must come before the value is read, since a conversion would leave the type undefined. Text in
  // column 0, named n, where an integer is wanted gives "column 0 (n) holds text, expected an
  // integer".
  const int stored = sqlite3_column_type(stmt_.get(), index);
  if (stored == kind) return {};
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return fail("conversion error: column " + std::to_string(index) + " (" + (name ? name : "?") + ") holds " +
              kind_name(stored) + ", expected " + kind_name(kind));
}

bool Statement::is_null(int index) const { return sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL; }

Result<std::string> Statement::column_text(int index) const {
  if (auto ok = expect_kind(index, SQLITE_TEXT); !ok) return std::unexpected(ok.error());
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  // The byte count is asked for after the text, so it measures the UTF-8 form, and zero bytes
  // inside the text are kept.
  return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), index)));
}

Result<std::int64_t> Statement::column_int64(int index) const {
  if (auto ok = expect_kind(index, SQLITE_INTEGER); !ok) return std::unexpected(ok.error());
  return sqlite3_column_int64(stmt_.get(), index);
}

Result<double> Statement::column_double(int index) const {
  // An integer 3 reads as 3.0; beyond 2^53 the result may be rounded.
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_INTEGER) return sqlite3_column_double(stmt_.get(), index);
  if (auto ok = expect_kind(index, SQLITE_FLOAT); !ok) return std::unexpected(ok.error());
  return sqlite3_column_double(stmt_.get(), index);
}

Result<std::optional<std::string>> Statement::column_optional_text(int index) const {
  if (is_null(index)) return std::nullopt;
  return column_text(index);
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int index) const {
  if (is_null(index)) return std::nullopt;
  return column_int64(index);
}

}  // namespace core::sqlite
