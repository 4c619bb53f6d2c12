#pragma once
// One prepared statement. Parameters are numbered from 1 and columns from 0,
// as in SQLite. Column getters check the stored kind instead of letting SQLite
// convert: NULL or a number where text is asked for, text or a real where an
// integer is asked for, fail with a conversion error.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/error.hpp"

struct sqlite3_stmt;

namespace core::sqlite {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

class Statement {
 public:
  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, std::int64_t value);
  Status bind_null(int index);

  // Text, an integer, nullptr, or an optional of either (NULL when absent).
  template <class V>
  Status bind(int index, const V& value) {
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
      return bind_null(index);
    } else if constexpr (is_optional_v<V>) {
      return value ? bind(index, *value) : bind_null(index);
    } else if constexpr (std::integral<V>) {
      return bind_int64(index, static_cast<std::int64_t>(value));
    } else {
      return bind_text(index, std::string_view(value));
    }
  }

  // Binds the values to parameters 1, 2, ... in order.
  template <class... Values>
  Status bind_all(const Values&... values) {
    return bind_from(1, values...);
  }
  // The same from parameter `first` on.
  template <class... Values>
  Status bind_from(int first, const Values&... values) {
    [[maybe_unused]] int index = first - 1;
    Status status;
    (void)((status = bind(++index, values)) && ...);
    return status;
  }

  // Runs `bind` (a function of this statement returning a Status) with the
  // texts it binds not copied: only for a run that ends, with the statement
  // reset and its values cleared (`clear`), while they live.
  template <class Bind>
  Status bind_borrowed(Bind bind) {
    borrow_text_ = true;
    Status bound = bind(*this);
    borrow_text_ = false;
    return bound;
  }

  // True when a row is ready, false when the statement has run to its end.
  Result<bool> step();
  // Makes the statement ready to run again; bindings stay until re-bound.
  Status reset();
  // Resets the statement and unbinds every parameter.
  void clear();

  Result<std::string> column_text(int index) const;
  Result<std::int64_t> column_int64(int index) const;
  // A real, or an integer read as one.
  Result<double> column_double(int index) const;
  // NULL reads as absent.
  Result<std::optional<std::string>> column_optional_text(int index) const;
  Result<std::optional<std::int64_t>> column_optional_int64(int index) const;

  // Reads each remaining row with `read` (a function of the statement
  // returning a Result) and hands the value to `visit`, until `visit` returns
  // false or the rows end; a failed step or read ends it with that error.
  template <class Read, class Visit>
  Status each(Read read, Visit visit) {
    for (;;) {
      auto more = step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      auto value = read(static_cast<const Statement&>(*this));
      if (!value) return std::unexpected(value.error());
      if (!visit(std::move(*value))) return {};
    }
  }

  // Every remaining row, each read by `read`; the first failure ends it and
  // nothing partial is kept.
  template <class Read>
  auto collect(Read read) -> Result<std::vector<typename std::invoke_result_t<Read, const Statement&>::value_type>> {
    std::vector<typename std::invoke_result_t<Read, const Statement&>::value_type> out;
    auto read_all = each(read, [&](auto&& value) {
      out.push_back(std::move(value));
      return true;
    });
    if (!read_all) return std::unexpected(read_all.error());
    return out;
  }

  // The first row read by `read`, or none when there is no row.
  template <class Read>
  auto first(Read read)
      -> Result<std::optional<typename std::invoke_result_t<Read, const Statement&>::value_type>> {
    auto more = step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::nullopt;
    auto value = read(static_cast<const Statement&>(*this));
    if (!value) return std::unexpected(value.error());
    return std::optional(std::move(*value));
  }

 private:
  friend class Database;
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const;
  };
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Status check_bind(int rc) const;
  Status expect_kind(int index, int kind) const;
  bool is_null(int index) const;

  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  bool borrow_text_ = false;
};

// Readers for a query of one column, for collect, first and each.
inline Result<std::string> only_text(const Statement& stmt) { return stmt.column_text(0); }
inline Result<std::int64_t> only_int64(const Statement& stmt) { return stmt.column_int64(0); }

// Reads the columns of the current row in order, remembering the first
// failure, so a record is filled field by field and checked once at the end.
class Row {
 public:
  explicit Row(const Statement& stmt) : stmt_(stmt) {}

  std::string text() { return take(stmt_.column_text(next_++)); }
  std::int64_t int64() { return take(stmt_.column_int64(next_++)); }
  double real() { return take(stmt_.column_double(next_++)); }
  std::optional<std::string> optional_text() { return take(stmt_.column_optional_text(next_++)); }
  std::optional<std::int64_t> optional_int64() { return take(stmt_.column_optional_int64(next_++)); }

  // `value` when every column read, else the first failure.
  template <class T>
  Result<T> finish(T value) {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  template <class T>
  T take(Result<T> read) {
    if (read) return std::move(*read);
    if (!error_) error_ = std::move(read.error());
    return T{};
  }

  const Statement& stmt_;
  int next_ = 0;
  std::optional<Error> error_;
};

}  // namespace core::sqlite
