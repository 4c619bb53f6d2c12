#pragma once
// The hub's command surface behind the shell's real dispatcher, with a data
// directory of its own and the main loop on a thread of its own.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/files.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/page_surface.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/commands.hpp"

namespace pellmoor::commands {

class HubCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_commands(page_.registry(), state_, health_)); }

  core::shell::CommandResult call(const std::string& name, core::json::Json args = core::json::Json::object()) {
    return page_.invoke(name, std::move(args));
  }

  // The reply as text, so a failed comparison shows both sides.
  static std::string shown(const core::shell::CommandResult& r) {
    return r ? "result " + core::json::compact(*r) : "error \"" + r.error() + "\"";
  }

  std::filesystem::path settings_path() const { return dir_.path() / "settings.json"; }
  std::optional<std::string> settings_file() const {
    auto text = core::files::read_file(settings_path());
    return text ? std::optional(*text) : std::nullopt;
  }
  void write_settings(const std::string& text) const {
    ASSERT_TRUE(core::files::write_atomic(settings_path(), text, 0644));
  }

  core::testing::TempDir dir_;
  HubState state_{dir_.path(), "api-token", "audit-token"};
  std::shared_ptr<HealthState> health_ = std::make_shared<HealthState>();
  core::testing::PageSurface page_;
};

}  // namespace pellmoor::commands
