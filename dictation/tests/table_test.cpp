// Murmelle's command table on the shell's registry: the app's own commands'
// answers, and the wording for a name outside the table.

#include "dictation/commands/table.hpp"

#include <gtest/gtest.h>

#include "core/os/secrets/fake/memory_secret_store.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"

namespace murmelle {
namespace {

using core::json::OrderedJson;
using core::shell::Args;

class MurmelleTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_commands(registry_, state_, std::make_shared<core::os::MemorySecretStore>())); }
  core::shell::CommandResult call(const std::string& name, core::json::Json args = core::json::Json::object()) {
    const auto* command = registry_.find(name);
    if (!command) return std::unexpected(registry_.not_found(name));
    return command->run(Args(name, std::move(args)));
  }

  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  core::shell::CommandRegistry registry_;
};

TEST_F(MurmelleTable, TheRecordingStateIsTheThreeFlagsInOrder) {
  struct Case {
    bool recording, processing, speaking;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const auto& c : cases) {
    state_->is_recording->store(c.recording);
    state_->is_processing->store(c.processing);
    state_->is_speaking->store(c.speaking);
    auto answer = call("get_recording_state");
    ASSERT_TRUE(answer);
    EXPECT_EQ(core::json::compact(*answer),
              core::json::compact(OrderedJson{{"is_recording", c.recording},
                                              {"is_processing", c.processing},
                                              {"is_speaking", c.speaking}}));
  }
}

TEST_F(MurmelleTable, ThePlatformAndTheVersionAreFixedAndArgumentsChangeNothing) {
  for (const auto& args : {core::json::Json::object(), core::json::Json{{"platform", "macos"}}}) {
    EXPECT_EQ(call("get_platform", args), core::shell::CommandResult(OrderedJson("linux")));
    EXPECT_EQ(call("get_app_version", args), core::shell::CommandResult(OrderedJson("1.0.0")));
    EXPECT_TRUE(call("get_recording_state", args));
  }
}

// Matched exactly: a different case or a trailing blank is not a name of the table.
TEST_F(MurmelleTable, ANameOutsideTheTableIsAnsweredNotFound) {
  for (const char* name : {"Get_platform", "get_platform ", "get_platforms", ""})
    EXPECT_EQ(call(name), core::shell::CommandResult(std::unexpected("Command " + std::string(name) + " not found")))
        << name;
}

}  // namespace
}  // namespace murmelle

namespace murmelle {
namespace {

TEST_F(MurmelleTable, HoldsEveryCommandOnItsThread) {
  const std::vector<std::string> tasks = {"start_recording", "stop_recording",  "cancel_recording",
                                          "send_to_claude",  "speak_text",      "download_whisper_model"};
  const std::vector<std::string> main_thread = {
      "get_recording_state", "get_settings", "update_settings", "get_hotkey_config", "update_hotkey", "get_api_key",
      "set_api_key", "delete_api_key", "has_api_key", "get_transcription_history", "search_history",
      "clear_transcription_history", "interrupt_claude", "get_voice_chat_history", "clear_voice_chat_history",
      "stop_speaking", "get_tts_voices", "list_whisper_models", "delete_whisper_model", "select_whisper_model",
      "get_speech_providers", "inject_text", "get_permissions_status", "check_accessibility_permission_cmd",
      "request_accessibility_permission", "open_accessibility_settings", "get_platform", "get_app_version"};
  ASSERT_EQ(tasks.size() + main_thread.size(), 34u);
  for (const auto& name : tasks) {
    const auto* command = registry_.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->run_on, core::shell::RunOn::task) << name;
  }
  for (const auto& name : main_thread) {
    const auto* command = registry_.find(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->run_on, core::shell::RunOn::main_thread) << name;
  }
}

TEST_F(MurmelleTable, PermissionsWithoutADisplay) {
  core::testing::ScopedEnvVar no_display("DISPLAY", std::nullopt);
  auto answer = call("get_permissions_status");
  ASSERT_TRUE(answer);
  EXPECT_EQ(core::json::compact(*answer), R"({"microphone":true,"accessibility":false,"injectionSupported":true})");
}

}  // namespace
}  // namespace murmelle
