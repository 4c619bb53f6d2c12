// Starts that the app refuses before any server runs.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/net/percent.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/config.hpp"
#include "memory/sidecar.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;

TEST(Sidecar, NoTokenNoStartAndAMissingProgramIsTheStartsError) {
  core::testing::IsolatedEnv isolated;
  core::testing::TempDir programs;
  fs::copy_file("/bin/true", programs.path() / "neurovel-server");
  sidecar::Sidecar server(sidecar::context(programs.path()));
  auto refused = server.start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no bearer token in " + sidecar_kit::tls::token_path(config::profile()).string() +
                                           ": the server is not started without one");
  EXPECT_FALSE(server.pid());

  ASSERT_TRUE(core::files::create_dirs(sidecar_kit::tls::tls_dir(config::profile())));
  ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::token_path(config::profile()), "abc\n"));
  sidecar::Sidecar missing(sidecar::context(programs.path() / "nothing-here"));
  auto failed = missing.start();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(missing.pid());
}

// The address reaches the app's own socket folder only, never TCP, where
// another program could hold the port.
TEST(Sidecar, TheDatabaseAddressIsTheOwnSocketWithThePasswordEncoded) {
  core::testing::IsolatedEnv isolated;
  const std::string socket = core::net::percent_encode((isolated.root() / "runtime" / "neurovel-postgres").string());
  EXPECT_EQ(sidecar::database_url(), "postgresql://neurovel:quorbiltamex@/neurovel?host=" + socket + "&port=5432");
  ASSERT_TRUE(config::update([](core::json::Json& file) { file["database_password"] = "a b/c:d@e'f$"; }));
  EXPECT_EQ(sidecar::database_url(),
            "postgresql://neurovel:a%20b%2Fc%3Ad%40e%27f%24@/neurovel?host=" + socket + "&port=5432");
}

}  // namespace
}  // namespace neurovel
