// Speech output through the real espeak-ng, behind a wrapper first on PATH
// that records how each speech was started and keeps its sound in a file.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/proc/which.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/commands/tts_commands.hpp"
#include "dictation/speech_output.hpp"
#include "tests/fakes/recorded_args.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::ScopedEnvVar;

// True once no process has this id: the child was reaped, not left a zombie.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The rate maps to words a minute as 100 + 350 * rate, cut to a whole number: 0.5 gives 275, and
// 0.25 gives 187.5 and so 187. Results below zero become 0, as with -1.0, which works out at -250;
// NaN becomes 0 as well. An empty voice leaves out -v, and the -- keeps a text that begins with a
// dash from being read as an option.
TEST(SpeechArguments, RateAndVoiceBecomeEspeakOptions) {
  struct Case {
    std::string voice;
    float rate;
    std::vector<std::string> args;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"", 0.5f, {"-s", "275", "--", "-o out.wav"}},
      {"en-us", 0.5f, {"-s", "275", "-v", "en-us", "--", "-o out.wav"}},
      {"", 0.0f, {"-s", "100", "--", "-o out.wav"}},
      {"", 0.05f, {"-s", "117", "--", "-o out.wav"}},
      {"", 0.25f, {"-s", "187", "--", "-o out.wav"}},
      {"", 1.0f, {"-s", "450", "--", "-o out.wav"}},
      {"", -1.0f, {"-s", "0", "--", "-o out.wav"}},
      {"", nan, {"-s", "0", "--", "-o out.wav"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tts::say_arguments(c.voice, c.rate, "-o out.wav"), c.args) << c.voice << " " << c.rate;
}

// The second column is taken from rows with mixed line ends, blank lines and no final newline. The
// first line is dropped as the header. The name en-us appears twice because duplicates are kept,
// in table order.
TEST(SpeechVoices, TheLanguageColumnWithoutTheHeader) {
  const std::string table =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\r\n"
      " 5  af              --/M      Afrikaans          gmw/af\r\n"
      "\n"
      "   \n"
      " 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)\n"
      " 5  en-us           --/F      English_(America)  gmw/en-US";
  EXPECT_EQ(tts::voice_names(table), (std::vector<std::string>{"af", "en-us", "en-us"}));
  EXPECT_TRUE(tts::voice_names("").empty());
}

class SpeechOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(real_espeak_) << "espeak-ng is not installed";
    fs::create_directories(dir_.path() / "bin");
    fs::create_symlink(fs::path(BELMORIX_FAKES_DIR) / "espeak_recorder.sh", dir_.path() / "bin" / "espeak-ng");
    state_->events->set_target(&recorder_);
    ASSERT_TRUE(core::shell::add_all(registry_, tts_commands(state_)));
  }
  // Stopping comes first so that a speech left running by a failed test is ended while its events
  // still have a target. The target is then cleared because recorder_ is declared after state_ and
  // is destroyed before it, which would leave a dangling pointer.
  void TearDown() override {
    tts::stop_speaking(*state_);
    state_->events->set_target(nullptr);
  }

  core::shell::CommandResult call(const char* name, Json args = Json::object()) {
    return registry_.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& e : recorder_.emitted()) names.push_back(e.event);
    return names;
  }
  // Takes the lock because the process slot is also emptied when a speech ends by itself, outside
  // the test's own calls. A result of -1 means nothing is speaking.
  pid_t speaking_pid() {
    std::lock_guard lock(state_->tts_process->mutex);
    return state_->tts_process->value ? state_->tts_process->value->pid() : -1;
  }
  std::vector<std::string> started_with(pid_t pid) const {
    return fakes::split_recorded(core::files::read_file(dir_.path() / ("args." + std::to_string(pid))).value_or(""));
  }
  // A file that does not exist yet counts as 0 bytes, so tests can poll this while a speech
  // starts.
  std::uintmax_t sound_bytes(pid_t pid) const {
    std::error_code ec;
    auto size = fs::file_size(dir_.path() / (std::to_string(pid) + ".wav"), ec);
    return ec ? 0 : size;
  }

  // Members are initialised in declared order: the tool is looked up on the unchanged PATH, real_
  // then passes on its path, and record_ and path_ build on dir_. When the tool is not found, the
  // empty default lets construction finish and SetUp reports it.
  std::optional<std::string> real_espeak_ = core::proc::which("espeak-ng");
  core::testing::TempDir dir_;
  ScopedEnvVar real_{"REAL_ESPEAK_NG", real_espeak_.value_or("")};
  ScopedEnvVar record_{"SPEECH_RECORD", dir_.path().string()};
  ScopedEnvVar path_{"PATH", (dir_.path() / "bin").string() + ":" + std::getenv("PATH")};
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  core::shell::RecordingEmitter recorder_;
  core::shell::CommandRegistry registry_;
};

TEST_F(SpeechOutputTest, SpeakTextSpeaksWithTheSettingsAndIsBracketedByItsEvents) {
  state_->settings->value.ttsVoice = "en-us";
  state_->settings->value.ttsRate = 0.5f;
  auto answer = call("speak_text", {{"text", "-o looks like an option"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  const pid_t pid = speaking_pid();
  ASSERT_GT(pid, 0);

  // Waits for both events, then checks the rest without waiting: by the time tts-stopped is seen,
  // the flag must be clear, the process slot empty and the child reaped.
  ASSERT_TRUE(core::testing::eventually([&] { return events().size() == 2; }));
  EXPECT_EQ(events(), (std::vector<std::string>{"tts-started", "tts-stopped"}));
  EXPECT_FALSE(state_->is_speaking->load());
  EXPECT_EQ(speaking_pid(), -1);
  EXPECT_TRUE(gone(pid));
  EXPECT_EQ(started_with(pid), (std::vector<std::string>{"-s", "275", "-v", "en-us", "--", "-o looks like an option"}));
  // The text was spoken, not taken for an option.
  EXPECT_GT(sound_bytes(pid), 10000u);
}

TEST_F(SpeechOutputTest, ANewSpeechEndsTheOneBeforeAndStopEndsTheLast) {
  ScopedEnvVar hold("SPEECH_HOLD", "1");
  ASSERT_EQ(call("speak_text", {{"text", "first"}}), core::json::OrderedJson(nullptr));
  const pid_t first = speaking_pid();
  // Waits for sound so that the first speech is truly under way when it is replaced.
  ASSERT_TRUE(core::testing::eventually([&] { return sound_bytes(first) > 0; }));
  EXPECT_TRUE(state_->is_speaking->load());

  ASSERT_EQ(call("speak_text", {{"text", "second"}}), core::json::OrderedJson(nullptr));
  const pid_t second = speaking_pid();
  EXPECT_NE(second, first);
  EXPECT_TRUE(gone(first));  // killed with its group and reaped before the next began
  EXPECT_TRUE(state_->is_speaking->load());
  // The tts-stopped of the first speech comes before the tts-started of the second, so a listener
  // does not see two starts in a row.
  EXPECT_EQ(events(), (std::vector<std::string>{"tts-started", "tts-stopped", "tts-started"}));

  EXPECT_EQ(call("stop_speaking"), core::json::OrderedJson(nullptr));
  EXPECT_TRUE(gone(second));
  EXPECT_FALSE(state_->is_speaking->load());
  EXPECT_EQ(events(), (std::vector<std::string>{"tts-started", "tts-stopped", "tts-started", "tts-stopped"}));

  // With nothing speaking a stop answers null and says nothing.
  EXPECT_EQ(call("stop_speaking"), core::json::OrderedJson(nullptr));
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(SpeechOutputTest, VoicesAreTheNamesThatEspeakTakes) {
  auto answer = call("get_tts_voices");
  ASSERT_TRUE(answer);
  std::vector<std::string> names = answer->get<std::vector<std::string>>();
  EXPECT_GT(names.size(), 50u);
  EXPECT_NE(std::find(names.begin(), names.end(), "en-us"), names.end());
  // Language is the heading of the column, so finding it would mean the header was taken for a
  // voice.
  EXPECT_EQ(std::find(names.begin(), names.end(), "Language"), names.end());

  // A listed name is one the tool speaks with.
  state_->settings->value.ttsVoice = names.front();
  ASSERT_EQ(call("speak_text", {{"text", "hello"}}), core::json::OrderedJson(nullptr));
  const pid_t pid = speaking_pid();
  ASSERT_TRUE(core::testing::eventually([&] { return !state_->is_speaking->load(); }));
  EXPECT_GT(sound_bytes(pid), 1000u);
}

TEST_F(SpeechOutputTest, WithoutTheToolSpeakFailsAndNoVoicesAreListed) {
  // Hides the fixture's PATH for this test only; the guard ends with the test body, before
  // TearDown.
  ScopedEnvVar path("PATH", (dir_.path() / "nothing-here").string());
  auto answer = call("speak_text", {{"text", "hello"}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("espeak-ng"), std::string::npos) << answer.error();
  EXPECT_FALSE(state_->is_speaking->load());
  // A speech that could not be started announces nothing, so no tts-started is left without its
  // tts-stopped.
  EXPECT_TRUE(events().empty());
  // A missing tool is an error for speak_text but an empty list for get_tts_voices.
  EXPECT_EQ(call("get_tts_voices")->dump(), "[]");
}

}  // namespace
}  // namespace murmelle
