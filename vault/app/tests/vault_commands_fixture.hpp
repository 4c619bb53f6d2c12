#pragma once
// The vault's command surface behind the shell's real dispatcher and bridge:
// a fresh vault in the test's home, its sockets served and reports recorded.
// No hub is linked.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/net/runtime.hpp"
#include "core/testing/page_surface.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/app/commands.hpp"
#include "vault/app/tests/recording_reports.hpp"

namespace lockmere::app {

class VaultSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    auto vault = std::make_shared<SharedVault>(VaultManager::open(dir_).value());
    auto sockets = std::make_shared<VaultSockets>(runtime_, vault);
    sockets->serve_in(dir_);
    slot_->fill(std::make_shared<VaultApp>(VaultApp{vault, sockets, reports_}));
    ASSERT_TRUE(register_commands(page_.registry(), slot_, HubLinkState{}));
  }

  core::testing::IsolatedEnv env_;
  std::filesystem::path dir_ = env_.home() / ".lockmere";
  core::net::Runtime runtime_{1};
  std::shared_ptr<testing::RecordingReports> reports_ = std::make_shared<testing::RecordingReports>();
  std::shared_ptr<AppSlot> slot_ = std::make_shared<AppSlot>();
  // Last, so no command runs once the vault is going.
  core::testing::PageSurface page_{2};
};

}  // namespace lockmere::app
