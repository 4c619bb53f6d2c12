#pragma once
// Neurovel's whole command table against a recording HTTPS stand-in for the
// memory server: a fresh home, the stand-in's certificate as server.crt, a
// token, and config.json's port pointing at it. Time limits are short, so a
// peer that never answers costs a fraction of a second.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/app.hpp"
#include "memory/commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/tls.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace neurovel::testing {

using core::json::Json;
using namespace std::chrono_literals;

inline sidecar_kit::Profile quick_profile() {
  sidecar_kit::Profile profile = sidecar_kit::neurovel_profile();
  profile.hub_timeout = 400ms;
  profile.health_timeout = 400ms;
  profile.read_timeout = 400ms;
  return profile;
}

inline const std::string kToken = "0123456789abcdef0123456789abcdef";

class NeurovelCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_commands(registry, app)); }

  // Starts the stand-in and points the app's files at it.
  void serve(std::vector<fakes::FakeRoute> routes) {
    auto started = fakes::FakePeer::start(std::move(routes), fakes::Scheme::https);
    ASSERT_TRUE(started) << started.error().chain();
    peer = std::move(*started);
    ASSERT_TRUE(core::files::create_dirs(sidecar_kit::tls::tls_dir(profile)));
    ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::cert_path(profile), peer->cert_pem()));
    ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::token_path(profile), kToken));
    ASSERT_TRUE(sidecar_kit::config::write_config(profile, Json{{"port", peer->port()}}));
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
  sidecar_kit::sidecar::Sidecar sidecar{{.profile = &profile, .program_dir = env.root()}};
  App app{profile, sidecar};
  core::shell::CommandRegistry registry;
  std::unique_ptr<fakes::FakePeer> peer;
};

}  // namespace neurovel::testing
