// What a companion server reads at its start, and the one line it ends with
// when something is unusable.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/base/files.hpp"
#include "core/companion/server_start.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"

namespace core::companion {
namespace {

using core::testing::ScopedEnvVar;

// One environment and its outcome. In the optional fields nullopt leaves the variable unset, while
// "" sets it to nothing; for the token both end in the same message.
struct Case {
  const char* what;
  std::optional<std::string> port, cert, key, token;
  std::string error;  // empty: it starts
  // Compared only in rows that start; the failing ones leave it at 0.
  std::uint16_t port_read = 0;
};

// Each failing row spoils one thing and keeps the rest usable, so the message can only be about
// that one.
TEST(ReadServerStart, TakesItsEnvironmentOrNamesWhatIsWrong) {
  core::testing::TempDir dir;
  auto identity = core::tls::generate_self_signed({"localhost"});
  ASSERT_TRUE(identity);
  const std::string cert = (dir.path() / "server.crt").string(), key = (dir.path() / "server.key").string();
  // `missing` is only a name: nothing is written there, which is what its rows need.
  const std::string garbage = (dir.path() / "garbage.pem").string(), missing = (dir.path() / "missing").string();
  ASSERT_TRUE(core::files::write_atomic(cert, identity->cert_pem, 0644));
  ASSERT_TRUE(core::files::write_secret_file(key, identity->key_pem));
  ASSERT_TRUE(core::files::write_atomic(garbage, "not a PEM", 0644));

  // The port rows hold both ends of the range: 1 and 65535 start, 0 and 65536 don't. A sign, a
  // blank or trailing text is refused too, so "80x" is not read as 80. Swapped files are each
  // readable, so the fault shows only when the two are used together, and the message names both
  // variables.
  const Case cases[] = {
      {"all well", "8002", cert, key, "t0k", "", 8002},
      {"the highest port", "65535", cert, key, "t0k", "", 65535},
      {"the lowest port", "1", cert, key, "t0k", "", 1},
      {"no PORT", std::nullopt, cert, key, "t0k", "PORT is not set"},
      {"port zero", "0", cert, key, "t0k", "PORT is not a port number: \"0\""},
      {"past the range", "65536", cert, key, "t0k", "PORT is not a port number: \"65536\""},
      {"negative", "-1", cert, key, "t0k", "PORT is not a port number: \"-1\""},
      {"signed", "+80", cert, key, "t0k", "PORT is not a port number: \"+80\""},
      {"with blanks", " 80", cert, key, "t0k", "PORT is not a port number: \" 80\""},
      {"trailing text", "80x", cert, key, "t0k", "PORT is not a port number: \"80x\""},
      {"a word", "x", cert, key, "t0k", "PORT is not a port number: \"x\""},
      {"no cert", "80", std::nullopt, key, "t0k", "TLS_CERT_FILE is not set"},
      {"a missing cert", "80", missing, key, "t0k",
       "TLS_CERT_FILE: cannot read " + missing + ": No such file or directory"},
      {"a missing key", "80", cert, missing, "t0k",
       "TLS_KEY_FILE: cannot read " + missing + ": No such file or directory"},
      {"a directory as key", "80", cert, dir.path().string(), "t0k", "TLS_KEY_FILE: cannot read " + dir.path().string()},
      {"a cert that is no PEM", "80", garbage, key, "t0k", "TLS_CERT_FILE and TLS_KEY_FILE: "},
      {"cert and key swapped", "80", key, cert, "t0k", "TLS_CERT_FILE and TLS_KEY_FILE: "},
      {"no token", "80", cert, key, std::nullopt, "THINKREL_BEARER_TOKEN is empty"},
      {"an empty token", "80", cert, key, "", "THINKREL_BEARER_TOKEN is empty"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so each row's values last for its own pass only.
    ScopedEnvVar port("PORT", c.port), cert_file("TLS_CERT_FILE", c.cert), key_file("TLS_KEY_FILE", c.key),
        token("THINKREL_BEARER_TOKEN", c.token);
    // The token variable's name is the caller's choice and comes back in the error text, which the
    // last two rows check.
    auto start = read_server_start("THINKREL_BEARER_TOKEN");
    if (c.error.empty()) {
      // An assertion rather than an expectation, because the lines below dereference `start`.
      ASSERT_TRUE(start) << c.what << ": " << start.error().chain();
      EXPECT_EQ(start->port, c.port_read) << c.what;
      EXPECT_NE(start->tls, nullptr) << c.what;
      EXPECT_EQ(start->token, *c.token) << c.what;
    } else {
      ASSERT_FALSE(start) << c.what;
      // Only the beginning is compared, since some rows leave out the detail that follows, such as
      // the reason after "TLS_CERT_FILE and TLS_KEY_FILE: ".
      EXPECT_TRUE(start.error().message().starts_with(c.error)) << c.what << ": " << start.error().message();
    }
  }
}

}  // namespace
}  // namespace core::companion
