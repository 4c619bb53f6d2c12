/*
 * Exercises connections and the pool against a PostgreSQL server that the test environment
 * supplies. The connection tests cover bound parameters, error text and SQLSTATE, rollback and
 * refused addresses. The pool tests cover the loan limit, the replacement of a dead connection and
 * recovery after the server was down. The last test stops the server and has to start it again for
 * whatever uses it next.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/pg/connection.hpp"
#include "core/pg/pool.hpp"
#include "core/testing/postgres.hpp"

namespace {

using core::pg::Connection;
using core::pg::Pool;
using core::testing::PostgresEnvironment;

std::string admin() { return PostgresEnvironment::server().superuser_conninfo(); }

TEST(PgConnection, BoundTextsArriveWholeAndNullStaysNull) {
  auto c = Connection::open(PostgresEnvironment::server().database_url());
  ASSERT_TRUE(c) << c.error().message();
  // The empty string must not turn into NULL, and the quote, the "$1", the backslash and the outer
  // spaces must come back unchanged.
  for (std::string text : {"", "x'); DROP TABLE t; --", "$1", "\\x00 é ☃", "  spaced  "}) {
    auto r = c->query("SELECT $1::text, $1::text IS NULL", {text});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->text(0, 0), text);
    EXPECT_EQ(r->text(0, 1), "f");
  }
  auto r = c->query("SELECT $1::text IS NULL, json_build_object('a', 1, 'b', $1::text)", {std::nullopt});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(0, 0), "t");
  EXPECT_EQ(r->json(0, 1), (core::json::Json{{"a", 1}, {"b", nullptr}}));
  EXPECT_EQ(r->columns().size(), 2u);
}

TEST(PgConnection, FailuresCarryTheServersTextAndState) {
  auto c = Connection::open(admin());
  ASSERT_TRUE(c);
  // A temporary table lives only in this session, so nothing is left behind for other tests.
  ASSERT_TRUE(c->execute("CREATE TEMP TABLE u (k text PRIMARY KEY)"));
  ASSERT_TRUE(c->query("INSERT INTO u VALUES ($1)", {"a"}));
  auto dup = c->query("INSERT INTO u VALUES ($1)", {"a"});
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().message().find("duplicate key"), std::string::npos) << dup.error().message();
  // 23505 is PostgreSQL's unique_violation; 42601 below is its syntax_error.
  EXPECT_EQ(c->last_sqlstate(), "23505");

  auto bad = c->query("SELEKT 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(c->last_sqlstate(), "42601");
  EXPECT_EQ(bad.error().message().find('\n'), std::string::npos);

  // The explicit length 3 keeps the bytes from the NUL on; without it the string would be just
  // "a". The refusal must leave the connection usable.
  auto nul = c->query("SELECT $1::text", {std::string("a\0b", 3)});
  ASSERT_FALSE(nul);
  EXPECT_NE(nul.error().message().find("NUL"), std::string::npos);
  EXPECT_TRUE(c->healthy());
}

TEST(PgConnection, TransactionRollsBackOnError) {
  auto c = Connection::open(admin());
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->execute("CREATE TEMP TABLE t (v int)"));
  core::Status failed = core::pg::in_transaction(*c, [&]() -> core::Status {
    if (auto r = c->query("INSERT INTO t VALUES (1)"); !r) return std::unexpected(r.error());
    // The insert has succeeded by now, so it is the callback's own error that must undo row 1.
    return core::fail("changed my mind");
  });
  EXPECT_FALSE(failed);
  core::Status kept = core::pg::in_transaction(*c, [&]() -> core::Status {
    if (auto r = c->query("INSERT INTO t VALUES (2)"); !r) return std::unexpected(r.error());
    return {};
  });
  EXPECT_TRUE(kept);
  auto r = c->query("SELECT string_agg(v::text, ',') FROM t");
  ASSERT_TRUE(r);
  // Only the second transaction's row is left; a missing rollback would give both values.
  EXPECT_EQ(r->text(0, 0), "2");
}

TEST(PgConnection, BadAddressesAreRefusedWithTheirReason) {
  EXPECT_FALSE(Connection::check_conninfo("postgresql://x@host/db?nosuchoption=1"));
  auto refused = Connection::open("host=localhost port=1 user=postgres connect_timeout=5");
  ASSERT_FALSE(refused);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the reason open.
  EXPECT_EQ(refused.error().message().rfind("cannot connect to PostgreSQL: ", 0), 0u) << refused.error().message();
}

TEST(PgPool, CheckoutWaitsForAReturnAndTimesOut) {
  // With a size of 1, `first` takes the whole pool and the next checkout has to wait.
  Pool pool(admin(), 1);
  auto first = pool.acquire();
  ASSERT_TRUE(first) << first.error().message();
  auto none = pool.acquire(std::chrono::milliseconds(50));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no database connection free within 50 ms");

  auto waiter = std::async(std::launch::async, [&] {
    auto lease = pool.acquire(std::chrono::seconds(10));
    return lease && (*lease)->query("SELECT 1").has_value();
  });
  // Still waiting after 100 ms, because `first` holds the only slot.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  { auto returned = std::move(*first); }
  // The block above moved the lease into a local whose end returned the connection and woke the
  // waiter. `first` is left with a null pool pointer, so its own destructor returns nothing.
  EXPECT_TRUE(waiter.get());
}

TEST(PgPool, ALostConnectionIsReplaced) {
  Pool pool(admin(), 1);
  std::string pid;
  {
    auto lease = pool.acquire();
    ASSERT_TRUE(lease);
    pid = (*lease)->query("SELECT pg_backend_pid()")->text(0, 0);
    // The backend is ended from a connection outside the pool, whose single slot is taken by the
    // lease.
    auto other = Connection::open(admin());
    ASSERT_TRUE(other && other->query("SELECT pg_terminate_backend($1::int)", {pid}));
    EXPECT_FALSE((*lease)->query("SELECT 1"));
  }
  auto lease = pool.acquire();
  ASSERT_TRUE(lease) << lease.error().message();
  auto again = (*lease)->query("SELECT pg_backend_pid()");
  ASSERT_TRUE(again) << again.error().message();
  // A different backend pid shows that a new connection was made instead of the dead one being
  // lent again.
  EXPECT_NE(again->text(0, 0), pid);
}

TEST(PgPool, ADatabaseUpLaterIsFoundByTheNextCheckout) {
  auto& server = PostgresEnvironment::server();
  int prepared = 0;
  Pool pool(admin(), 2, [&](Connection&) -> core::Status {
    ++prepared;
    return {};
  });
  ASSERT_TRUE(server.stop());
  auto down = pool.acquire();
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message().rfind("cannot connect to PostgreSQL: ", 0), 0u);
  ASSERT_TRUE(server.start());
  auto up = pool.acquire();
  ASSERT_TRUE(up) << up.error().message();
  EXPECT_TRUE((*up)->query("SELECT 1"));
  // The failed checkout did not count: acquire runs the callback only after a connection has
  // opened.
  EXPECT_EQ(prepared, 1);
}

}  // namespace
