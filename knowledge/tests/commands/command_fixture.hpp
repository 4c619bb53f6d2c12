#pragma once
// Thinkrel's document and library commands against a recording stand-in for
// the knowledge server.

#include "knowledge/knowledge_commands.hpp"
#include "sidecar-kit/testing/command_fixture.hpp"

namespace thinkrel::testing {

using core::json::Json;
using sidecar_kit::testing::kToken;
using namespace std::chrono_literals;

class CommandFixture : public sidecar_kit::testing::SidecarCommands {
 protected:
  CommandFixture() : SidecarCommands(sidecar_kit::thinkrel_profile()) {}
  void SetUp() override {
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::document_commands(profile)));
    ASSERT_TRUE(core::shell::add_all(registry, thinkrel::library_commands(profile)));
  }
};

}  // namespace thinkrel::testing
