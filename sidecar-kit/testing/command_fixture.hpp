#pragma once
// A sidecar app's commands against a recording HTTPS stand-in for its
// server: a fresh home, the stand-in's certificate as server.crt, a token,
// and config.json's port pointing at it. Time limits are short, so a peer
// that never answers costs a fraction of a second. Each app's fixture
// registers its commands in SetUp.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/profile.hpp"
#include "sidecar-kit/tls.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace sidecar_kit::testing {

using namespace std::chrono_literals;

inline Profile quick(Profile profile) {
  profile.hub_timeout = 400ms;
  profile.health_timeout = 400ms;
  profile.read_timeout = 400ms;
  profile.upload_timeout = 400ms;
  profile.import_timeout = 400ms;
  return profile;
}

inline const std::string kToken = "0123456789abcdef0123456789abcdef";

class SidecarCommands : public ::testing::Test {
 protected:
  explicit SidecarCommands(const Profile& app) : profile(quick(app)) {}

  // Starts the stand-in and points the app's files at it.
  void serve(std::vector<fakes::FakeRoute> routes) {
    auto started = fakes::FakePeer::start(std::move(routes), fakes::Scheme::https);
    ASSERT_TRUE(started) << started.error().chain();
    peer = std::move(*started);
    write_identity(peer->cert_pem(), kToken);
    set_port(peer->port());
  }

  void write_identity(const std::string& cert_pem, const std::string& token) const {
    ASSERT_TRUE(core::files::create_dirs(tls::tls_dir(profile)));
    ASSERT_TRUE(core::files::write_secret_file(tls::cert_path(profile), cert_pem));
    ASSERT_TRUE(core::files::write_secret_file(tls::token_path(profile), token));
  }

  void set_port(std::uint16_t port) const {
    ASSERT_TRUE(config::write_config(profile, core::json::Json{{"port", port}}));
  }

  core::shell::CommandResult run(const std::string& name, core::json::Json args = core::json::Json::object()) const {
    const auto* command = registry.find(name);
    if (command == nullptr) return std::unexpected("no command " + name);
    return command->run(core::shell::Args(name, std::move(args)));
  }

  // The answer as compact JSON, or "error: <text>".
  std::string outcome(const std::string& name, core::json::Json args = core::json::Json::object()) const {
    auto result = run(name, std::move(args));
    return result ? core::json::compact(*result) : "error: " + result.error();
  }

  std::vector<fakes::ReceivedRequest> received() const { return peer ? peer->requests() : decltype(received()){}; }

  core::testing::IsolatedEnv env;
  Profile profile;
  core::shell::CommandRegistry registry;
  std::unique_ptr<fakes::FakePeer> peer;
};

}  // namespace sidecar_kit::testing
