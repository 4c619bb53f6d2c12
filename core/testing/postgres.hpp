#pragma once
// A real PostgreSQL 15 server for tests. PostgreSQL refuses to run as root
// (and CI runs as root), so including this header re-executes the test
// binary, before its first test, in a user namespace that maps the caller to
// `nobody`, with its own network (loopback up) and pid namespaces: the same
// for root and for a developer's own user. One server is then made and
// started for the whole executable, and its role and database are made as
// the memory app makes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/testing/temp_env.hpp"

namespace core::testing {

class PostgresServer {
 public:
  // Its data directory, socket and log live in `dir`.
  PostgresServer(std::filesystem::path dir, std::uint16_t port);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Makes the data directory on the first call (initdb, superuser
  // `postgres`, trust authentication), then starts the server on
  // localhost:<port> and waits until it accepts.
  Status start();
  // A fast shutdown, awaited.
  Status stop();

  // The role `neurovel` (login, `password`), the database `neurovel` owned
  // by it, the extensions (pgvector only when installed) and the grant on
  // its schema, through superuser connections.
  Status bootstrap(const std::string& password);

  std::uint16_t port() const { return port_; }
  // Holds the data directory ("data"), the socket and postgres.log.
  const std::filesystem::path& dir() const { return dir_; }
  // "host=localhost port=<port> user=postgres dbname=<db>"
  std::string superuser_conninfo(const std::string& db = "postgres") const;
  // "postgresql://neurovel:<password, percent-encoded>@localhost:<port>/neurovel",
  // after bootstrap().
  const std::string& database_url() const { return database_url_; }

 private:
  std::filesystem::path dir_;
  std::uint16_t port_;
  bool running_ = false;
  std::string database_url_;
};

// The role's password in tests: quotes, "@" and "$" make sure it is passed
// whole everywhere.
inline constexpr const char* kTestDatabasePassword = "pa'ss@w$rd";

class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // The running, bootstrapped server of this executable.
  static PostgresServer& server();

 private:
  std::unique_ptr<TempDir> dir_;
};

inline ::testing::Environment* const postgres_environment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

}  // namespace core::testing
