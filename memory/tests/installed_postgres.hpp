#pragma once
// A test of the program on Debian's PostgreSQL laid out as its installation,
// with a fresh cluster, in the private namespaces as `nobody` and on a home
// of its own. Whatever the test left running of PostgreSQL is stopped after.

#include <gtest/gtest.h>

#include <memory>

#include "core/testing/pg_namespace.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"

namespace neurovel::testing {

class InstalledPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
    env_ = std::make_unique<core::testing::IsolatedEnv>();
    ASSERT_TRUE(install_debian_postgres(postgres::pg_base_dir()));
    auto cluster = init_cluster();
    ASSERT_TRUE(cluster) << cluster.error().message();
  }
  void TearDown() override {
    (void)postgres::stop();
    env_.reset();
  }
  const core::testing::IsolatedEnv& env() const { return *env_; }

 private:
  std::unique_ptr<core::testing::IsolatedEnv> env_;
};

}  // namespace neurovel::testing
