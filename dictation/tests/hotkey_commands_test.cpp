// The hotkey commands: the hotkey fields of the held and stored settings.

#include <gtest/gtest.h>

#include "core/base/json.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/settings_store.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/commands/hotkey_commands.hpp"
#include "dictation/settings.hpp"

namespace murmelle {
namespace {

using core::testing::value_of;

// These tests run the hotkey commands by name through a registry, with arguments as JSON, and
// compare whole answers or error texts. The commands share one application state whose settings
// live both in memory and in a store on a file in a temporary directory. An accepted update has to
// show in both places, a refused one in neither.
class HotkeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings settings;
    settings.hotkeyModifiers = 7;
    state_ = make_app_state(settings, nullptr);
    // The store is attached before the commands are built from the state. Opening it must not
    // create settings.json, since the refusal test later takes the file's absence as proof that
    // nothing was written.
    state_->store = std::make_shared<core::shell::SettingsStore>(
        value_of(core::shell::SettingsStore::open(dir_.path() / "settings.json")));
    // A fatal failure here skips the test body, which matters because `call` dereferences what
    // `find` returns without a check.
    ASSERT_TRUE(core::shell::add_all(registry_, hotkey_commands(state_)));
  }
  core::shell::CommandResult call(const char* name, nlohmann::json args = nlohmann::json::object()) {
    return registry_.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  std::string answer_of(const char* name) {
    auto answer = call(name);
    if (!answer) return "error: " + answer.error();
    return core::json::compact(*answer);
  }

  core::testing::TempDir dir_;
  std::shared_ptr<AppState> state_;
  core::shell::CommandRegistry registry_;
};

TEST_F(HotkeyCommands, UpdateIsHeldAndStoredAtOnceKeepingTheModifiers) {
  EXPECT_EQ(answer_of("get_hotkey_config"),
            R"({"mode":"hold","key":"RightAlt","isMouseButton":false,"mouseButton":0,"holdThresholdMs":200})");
  // Each known field differs from its default. The unknown `extra` is accepted and dropped, as the
  // next answer shows.
  const auto config = nlohmann::json::parse(
      R"({"mode":"smart","key":"KeyQ","isMouseButton":true,"mouseButton":259,"holdThresholdMs":350,"extra":1})");
  ASSERT_TRUE(call("update_hotkey", {{"config", config}}));
  EXPECT_EQ(answer_of("get_hotkey_config"),
            R"({"mode":"smart","key":"KeyQ","isMouseButton":true,"mouseButton":259,"holdThresholdMs":350})");
  const Settings held = snapshot_settings(*state_);
  EXPECT_EQ(held.hotkeyMode, "smart");
  // The config has no field for the modifiers, so the 7 from SetUp must survive the update.
  EXPECT_EQ(held.hotkeyModifiers, 7u);
  // The next start reads the same from the file.
  auto reopened = value_of(core::shell::SettingsStore::open(dir_.path() / "settings.json"));
  EXPECT_EQ(load_settings(&reopened), held);
}

TEST_F(HotkeyCommands, RefusedConfigsChangeNothing) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::object(),
       "invalid args `config` for command `update_hotkey`: command update_hotkey missing required key config"},
      {{{"config", {{"mode", "Smart"}, {"key", "KeyQ"}, {"isMouseButton", false}, {"mouseButton", 0},
                    {"holdThresholdMs", 200}}}},
       "invalid args `config` for command `update_hotkey`: unknown variant `Smart`, expected one of `hold`, "
       "`toggle`, `smart`"},
      {{{"config", {{"mode", "hold"}, {"key", "KeyQ"}}}},
       "invalid args `config` for command `update_hotkey`: missing field `isMouseButton`"},
  };
  for (const auto& [args, text] : cases) {
    auto answer = call("update_hotkey", args);
    ASSERT_FALSE(answer) << args.dump();
    EXPECT_EQ(answer.error(), text);
  }
  // Two of the refused configs carried KeyQ, so RightAlt here shows that no part of them was taken
  // over.
  EXPECT_EQ(snapshot_settings(*state_).hotkeyKey, "RightAlt");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.json"));
}

}  // namespace
}  // namespace murmelle
