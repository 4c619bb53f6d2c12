/*
 * Runs statements over one libpq connection and turns the C results into owned C++ values. Both
 * ways of opening end in adopt, which hands out a connection only when it is up. query and execute
 * clear the stored SQLSTATE, send the statement and pass the result through checked, which fills
 * the SQLSTATE again on a server error. query copies names and cells out, because the libpq result
 * is freed on return.
 */
#include "core/pg/connection.hpp"

#include <libpq-fe.h>

#include <memory>

namespace core::pg {

namespace {

// libpq's texts end with a line break (sometimes several lines): keep them
// on one line for answers and logs.
std::string one_line(std::string_view text) {
  std::string out;
  for (char ch : text) out += (ch == '\n' || ch == '\r') ? ' ' : ch;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct ResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultCloser>;

// Success, or the failure's text with its SQLSTATE noted.
Status checked(const ResultPtr& res, PGconn* conn, std::string& sqlstate) {
  // Without a result object the reason is held by the connection, and the SQLSTATE stays empty.
  if (!res) return fail("database: " + one_line(PQerrorMessage(conn)));
  auto status = PQresultStatus(res.get());
  // Statements that return rows end in the first status and others in the second; anything else,
  // an empty statement included, counts as a failure.
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return {};
  if (const char* state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE)) sqlstate = state;
  std::string why = one_line(PQresultErrorMessage(res.get()));
  if (why.empty()) why = one_line(PQerrorMessage(conn));
  return fail(why.empty() ? std::string("database: statement failed") : why);
}

}  // namespace

// The static empty string lets NULL be returned by reference too. Other references live only as
// long as these Rows; an index out of range throws.
const std::string& Rows::text(std::size_t row, std::size_t column) const {
  static const std::string none;
  const auto& v = rows_.at(row).at(column);
  return v ? *v : none;
}

core::json::Json Rows::json(std::size_t row, std::size_t column) const {
  if (is_null(row, column)) return nullptr;
  auto parsed = core::json::try_parse(text(row, column));
  return parsed ? std::move(*parsed) : core::json::Json(nullptr);
}

void Connection::Closer::operator()(PGconn* c) const { PQfinish(c); }

Status Connection::check_conninfo(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  if (options == nullptr) {
    // Copied before the next line frees libpq's buffer.
    std::string why = err ? one_line(err) : "out of memory";
    PQfreemem(err);
    return fail("invalid database address: " + why);
  }
  PQconninfoFree(options);
  return {};
}

Result<Connection> Connection::open(const std::string& conninfo) {
  if (auto ok = check_conninfo(conninfo); !ok) return std::unexpected(ok.error());
  return adopt(PQconnectdb(conninfo.c_str()));
}

Result<Connection> Connection::open_params(const std::vector<std::pair<std::string, std::string>>& params) {
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : params) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  // libpq finds the end of both arrays by a null entry. The other pointers borrow from `params`,
  // which outlives the call.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 0 turns off expansion of dbname, so a database name that looks like a connection
  // string is not taken as one.
  return adopt(PQconnectdbParams(keys.data(), values.data(), 0));
}

Result<Connection> Connection::adopt(PGconn* raw) {
  if (raw == nullptr) return fail("cannot connect to PostgreSQL: out of memory");
  // Owned before the status check, since libpq returns an object even for a failed connection and
  // it must still be closed.
  Connection c(raw);
  if (PQstatus(raw) != CONNECTION_OK)
    return fail("cannot connect to PostgreSQL: " + one_line(PQerrorMessage(raw)));
  // Notices (a search of stop words only, say) are no one's business on stderr.
  PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
  return c;
}

// Reports the state libpq last saw, without asking the server.
bool Connection::healthy() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }

Result<Rows> Connection::query(std::string_view sql, const std::vector<Param>& params) {
  last_sqlstate_.clear();
  if (!conn_) return fail("no database connection");
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) {
    // Parameters travel as C strings, so a NUL would cut the text short without an error; "a\0b"
    // would arrive as "a".
    if (p && p->find('\0') != std::string::npos) return fail("a text for the database holds a NUL character");
    values.push_back(p ? p->c_str() : nullptr);
  }
  // The null arrays leave types to the server and mark the values as text; the final 0 asks for
  // text results.
  ResultPtr res(PQexecParams(conn_.get(), std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0));
  if (auto ok = checked(res, conn_.get(), last_sqlstate_); !ok) return std::unexpected(ok.error());
  int n_rows = PQntuples(res.get());
  int n_cols = PQnfields(res.get());
  std::vector<std::string> columns;
  for (int c = 0; c < n_cols; ++c) columns.emplace_back(PQfname(res.get(), c));
  std::vector<std::vector<Param>> rows(static_cast<std::size_t>(n_rows));
  for (int r = 0; r < n_rows; ++r) {
    auto& row = rows[static_cast<std::size_t>(r)];
    row.reserve(static_cast<std::size_t>(n_cols));
    for (int c = 0; c < n_cols; ++c) {
      // Asked separately because PQgetvalue gives an empty string for NULL as well.
      if (PQgetisnull(res.get(), r, c)) row.emplace_back(std::nullopt);
      else row.emplace_back(std::string(PQgetvalue(res.get(), r, c), static_cast<std::size_t>(PQgetlength(res.get(), r, c))));
    }
  }
  std::size_t affected = 0;
  // The count is empty for commands without one, such as CREATE TABLE, and std::stoul would throw
  // on that.
  if (const char* n = PQcmdTuples(res.get()); n && *n) affected = std::stoul(n);
  return Rows(std::move(columns), std::move(rows), affected);
}

Status Connection::execute(std::string_view sql) {
  last_sqlstate_.clear();
  if (!conn_) return fail("no database connection");
  // PQexec accepts several statements, stops at the first that fails and returns only the last
  // result.
  ResultPtr res(PQexec(conn_.get(), std::string(sql).c_str()));
  return checked(res, conn_.get(), last_sqlstate_);
}

}  // namespace core::pg
