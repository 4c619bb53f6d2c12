#pragma once
// One PostgreSQL connection through libpq. Every value reaches the server as
// a bound parameter (text format), never spliced into the statement, so no
// outside text changes what a statement does. Results come back as text,
// with NULL kept apart from the empty text.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

typedef struct pg_conn PGconn;

namespace core::pg {

// A bound parameter: a text, or NULL when empty.
using Param = std::optional<std::string>;

// What a statement returned: its columns' names and its rows.
class Rows {
 public:
  Rows() = default;
  Rows(std::vector<std::string> columns, std::vector<std::vector<Param>> rows, std::size_t affected)
      : columns_(std::move(columns)), rows_(std::move(rows)), affected_(affected) {}

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // Rows a command changed (INSERT, UPDATE, DELETE).
  std::size_t affected() const { return affected_; }
  const std::vector<std::string>& columns() const { return columns_; }

  bool is_null(std::size_t row, std::size_t column) const { return !rows_.at(row).at(column).has_value(); }
  // The value as text; the empty text for NULL.
  const std::string& text(std::size_t row, std::size_t column) const;
  // A json or jsonb column (or any text holding JSON); null for NULL or for
  // text that is not JSON.
  core::json::Json json(std::size_t row, std::size_t column) const;

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<Param>> rows_;
  std::size_t affected_ = 0;
};

class Connection {
 public:
  // `conninfo` is a connection URI ("postgresql://user:pw@host:port/db") or
  // key=value text. Errors read "cannot connect to PostgreSQL: <libpq's words>".
  static Result<Connection> open(const std::string& conninfo);
  // Each parameter handed to libpq on its own (host, port, user, password,
  // dbname...), so that no character of a value can change another one.
  static Result<Connection> open_params(const std::vector<std::pair<std::string, std::string>>& params);
  // Checks the text without connecting: "invalid database address: ...".
  static Status check_conninfo(const std::string& conninfo);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection() = default;

  // One statement with its parameters ($1, $2, ...). The error's message is
  // the server's text; sqlstate() of the last failure tells its kind.
  Result<Rows> query(std::string_view sql, const std::vector<Param>& params = {});
  // Statements without parameters, several allowed, for schema text.
  Status execute(std::string_view sql);

  // The last failure's SQLSTATE, e.g. "23505" for a unique violation.
  const std::string& last_sqlstate() const { return last_sqlstate_; }
  // False once the connection has been lost.
  bool healthy() const;

 private:
  struct Closer {
    void operator()(PGconn* c) const;
  };
  explicit Connection(PGconn* c) : conn_(c) {}
  // Takes a fresh libpq connection, failing with its error when it is not up.
  static Result<Connection> adopt(PGconn* raw);
  std::unique_ptr<PGconn, Closer> conn_;
  std::string last_sqlstate_;
};

// Runs `body` between BEGIN and COMMIT; an error from it (or from COMMIT)
// rolls back and is returned.
template <class F>
auto in_transaction(Connection& c, F&& body) -> decltype(body()) {
  if (auto begun = c.execute("BEGIN"); !begun) return std::unexpected(begun.error());
  auto result = body();
  if (!result) {
    (void)c.execute("ROLLBACK");
    return result;
  }
  if (auto done = c.execute("COMMIT"); !done) return std::unexpected(done.error());
  return result;
}

}  // namespace core::pg
