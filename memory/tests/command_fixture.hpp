#pragma once
// Neurovel's whole command table against a recording stand-in for the
// memory server.

#include "memory/app.hpp"
#include "memory/commands.hpp"
#include "sidecar-kit/testing/command_fixture.hpp"

namespace neurovel::testing {

using core::json::Json;
using sidecar_kit::testing::kToken;
using namespace std::chrono_literals;

class NeurovelCommands : public sidecar_kit::testing::SidecarCommands {
 protected:
  NeurovelCommands() : SidecarCommands(sidecar_kit::neurovel_profile()) {}
  void SetUp() override { ASSERT_TRUE(register_commands(registry, app)); }

  sidecar_kit::sidecar::Sidecar sidecar{{.profile = &profile, .program_dir = env.root()}};
  App app{profile, sidecar};
};

}  // namespace neurovel::testing
