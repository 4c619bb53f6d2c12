#pragma once
// The hub's command surface behind the shell's real dispatcher, with a data
// directory of its own and the main loop on a thread of its own.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/base/files.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/commands.hpp"

namespace pellmoor::commands {

class HubCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_commands(registry_, state_, health_));
    loop_thread_ = std::thread([this] { loop_.run(); });
  }
  void TearDown() override {
    loop_.quit();
    loop_thread_.join();
  }

  core::shell::CommandResult call(const std::string& name, core::json::Json args = core::json::Json::object()) {
    std::promise<core::shell::CommandResult> reply;
    auto answer = reply.get_future();
    dispatcher_.invoke(name, core::shell::Args(name, std::move(args)), {"main", true},
                       [&](core::shell::CommandResult r) { reply.set_value(std::move(r)); });
    return answer.get();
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
  core::shell::CommandRegistry registry_;
  core::shell::PermissionTable permissions_;
  core::shell::MainLoop loop_;
  core::shell::TaskPool pool_{1};
  core::shell::Dispatcher dispatcher_{registry_, permissions_, loop_, pool_};
  std::thread loop_thread_;
};

}  // namespace pellmoor::commands
