#pragma once
// The knowledge commands against a recording HTTPS stand-in for the
// knowledge server: a fresh home, the stand-in's certificate as server.crt,
// a token, and config.json's port pointing at it. Time limits are short so
// that a peer that never answers costs a fraction of a second.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"
#include "knowledge/knowledge_commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/tls.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace thinkrel::testing {

using core::json::Json;
using namespace std::chrono_literals;

inline sidecar_kit::Profile quick_profile() {
  sidecar_kit::Profile profile = sidecar_kit::thinkrel_profile();
  profile.hub_timeout = 400ms;
  profile.health_timeout = 400ms;
  profile.read_timeout = 400ms;
  profile.upload_timeout = 400ms;
  profile.import_timeout = 400ms;
  return profile;
}

inline const std::string kToken = "0123456789abcdef0123456789abcdef";

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::document_commands(profile)));
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::library_commands(profile)));
  }

  // Starts the stand-in and points the app's files at it.
  void serve(std::vector<fakes::FakeRoute> routes) {
    auto started = fakes::FakePeer::start(std::move(routes), fakes::Scheme::https);
    ASSERT_TRUE(started) << started.error().chain();
    peer = std::move(*started);
    write_identity(peer->cert_pem(), kToken);
    set_port(peer->port());
  }

  void write_identity(const std::string& cert_pem, const std::string& token) const {
    ASSERT_TRUE(core::files::create_dirs(sidecar_kit::tls::tls_dir(profile)));
    ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::cert_path(profile), cert_pem));
    ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::token_path(profile), token));
  }

  void set_port(std::uint16_t port) const {
    ASSERT_TRUE(sidecar_kit::config::write_config(profile, Json{{"port", port}}));
  }

  core::shell::CommandResult run(const std::string& name, Json args = Json::object()) const {
    const auto* command = registry.find(name);
    if (command == nullptr) return std::unexpected("no command " + name);
    return command->run(core::shell::Args(name, std::move(args)));
  }

  // The answer as compact JSON, or "error: <text>".
  std::string outcome(const std::string& name, Json args = Json::object()) const {
    auto result = run(name, std::move(args));
    return result ? core::json::compact(*result) : "error: " + result.error();
  }

  std::vector<fakes::ReceivedRequest> received() const { return peer ? peer->requests() : decltype(received()){}; }

  core::testing::IsolatedEnv env;
  sidecar_kit::Profile profile = quick_profile();
  core::shell::CommandRegistry registry;
  std::unique_ptr<fakes::FakePeer> peer;
};

}  // namespace thinkrel::testing
