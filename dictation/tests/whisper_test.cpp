// Local transcription through the fake whisper-cli of tests/fakes, found on
// PATH the way the real tool is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/transcribe.hpp"
#include "dictation/speech/wav.hpp"
#include "dictation/speech/whisper_sidecar.hpp"

namespace murmelle::speech {
namespace {

namespace fs = std::filesystem;
using core::testing::ScopedEnvVar;

const std::vector<float> kSamples = {0.1f, -0.2f, 0.3f, 1.0f};

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool real_tool_installed() {
  for (const char* p : {"/usr/local/bin/whisper-cli", "/opt/homebrew/bin/whisper-cli", "/usr/bin/whisper-cli"})
    if (fs::exists(p)) return true;
  return false;
}

KeyLoader no_keys() {
  return [](std::string_view) { return std::optional<std::string>(); };
}

std::vector<std::string> temp_recordings() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().starts_with("murmelle-audio-")) found.push_back(entry.path().string());
  return found;
}

// An isolated home with the fake tool first on PATH and its outputs in files.
class LocalTranscription : public ::testing::Test {
 protected:
  void SetUp() override {
    if (real_tool_installed()) GTEST_SKIP() << "a real whisper-cli is installed where the lookup looks first";
    tmp_.emplace("TMPDIR", (env_.root() / "tmp").string());
    fs::create_directories(env_.root() / "tmp");
  }
  // A model file that counts as downloaded.
  fs::path place_model(const std::string& name) {
    auto file = *models::downloader::model_file(name);
    EXPECT_TRUE(core::files::write_atomic(file, "model bytes", 0644));
    return file;
  }
  void answer(const std::string& out, const std::string& err = "", int exit_code = 0) {
    EXPECT_TRUE(core::files::write_atomic(dir("out"), out, 0600));
    EXPECT_TRUE(core::files::write_atomic(dir("err"), err, 0600));
    vars_.emplace_back(std::make_unique<ScopedEnvVar>("FAKE_WHISPER_STDOUT", dir("out").string()));
    vars_.emplace_back(std::make_unique<ScopedEnvVar>("FAKE_WHISPER_STDERR", dir("err").string()));
    vars_.emplace_back(std::make_unique<ScopedEnvVar>("FAKE_WHISPER_EXIT", std::to_string(exit_code)));
  }
  fs::path dir(const std::string& name) const { return env_.root() / name; }
  Settings local(std::string model, std::string language) {
    Settings settings;
    settings.whisperModel = std::move(model);
    settings.language = std::move(language);
    return settings;
  }

  core::testing::IsolatedEnv env_;
  std::optional<ScopedEnvVar> tmp_;
  ScopedEnvVar path_{"PATH", std::string(BELMORIX_FAKES_DIR) + "/whisper:" + std::getenv("PATH")};
  ScopedEnvVar args_{"FAKE_WHISPER_ARGS", (env_.root() / "args").string()};
  ScopedEnvVar keep_{"FAKE_WHISPER_KEEP", (env_.root() / "kept.wav").string()};
  std::vector<std::unique_ptr<ScopedEnvVar>> vars_;
};

TEST_F(LocalTranscription, TheToolGetsItsArgumentsAndAPrivateWavThatIsRemovedAfterwardsWithItsTranscript) {
  auto model = place_model("base.en");
  answer("[00:00.000 --> 00:02.000]\r\n Hello from\r\n   [BLANK_AUDIO]\nthe fake.\n");
  auto text = transcribe(local("base.en", "auto"), kSamples, no_keys());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "Hello from the fake.");

  std::istringstream lines(read(dir("args")));
  std::vector<std::string> argv;
  for (std::string line; std::getline(lines, line);) argv.push_back(line);
  ASSERT_EQ(argv.size(), 10u);
  EXPECT_EQ(argv[0], "--model");
  EXPECT_EQ(argv[1], model.string());
  EXPECT_EQ(argv[2], "--file");
  EXPECT_EQ(fs::path(argv[3]).parent_path(), dir("tmp"));
  EXPECT_TRUE(fs::path(argv[3]).filename().string().starts_with("murmelle-audio-"));
  EXPECT_EQ(fs::path(argv[3]).filename().string().size(), std::string("murmelle-audio-.wav").size() + 36);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 4, argv.end()),
            (std::vector<std::string>{"--no-timestamps", "--language", "auto", "--output-txt", "--print-special",
                                      "false"}));
  EXPECT_EQ(read(dir("kept.wav")), *audio::encode_wav_bytes(kSamples));
  EXPECT_EQ(read(dir("kept.wav.mode")), "600\n");
  // Neither the recording nor the transcript the tool wrote beside it.
  EXPECT_FALSE(fs::exists(argv[3]));
  EXPECT_TRUE(temp_recordings().empty());
}

TEST_F(LocalTranscription, FailuresOfTheToolAndMissingPiecesHaveTheirMessages) {
  struct Case {
    std::string name;
    bool model;
    bool tool;
    int exit_code;
    std::string err;
    std::string message;
  } cases[] = {
      {"tool fails", true, true, 3, "bad model\xff", "whisper-cli failed: bad model\uFFFD"},
      {"no tool", true, false, 0, "", "whisper-cli binary not found"},
      {"neither: the model is checked first", false, false, 0, "",
       "Model 'small' not downloaded. Go to Settings \u2192 Models to download it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(*models::downloader::model_file("small"), ec);
    if (c.model) place_model("small");
    answer("ignored", c.err, c.exit_code);
    std::optional<ScopedEnvVar> bare_path;
    if (!c.tool) bare_path.emplace("PATH", "/usr/bin:/bin");
    auto text = transcribe(local("small", "en"), kSamples, no_keys());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), c.message);
    EXPECT_TRUE(temp_recordings().empty());
  }
}

TEST_F(LocalTranscription, AModelOutsideTheCatalogueIsUsedWhenItsFileIsThere) {
  auto model = place_model("large-v3");
  answer("custom\n");
  auto text = transcribe(local("large-v3", "de"), kSamples, no_keys());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "custom");
  EXPECT_NE(read(dir("args")).find(model.string() + "\n"), std::string::npos);
}

TEST_F(LocalTranscription, AToolThatOutlastsItsLimitIsStopped) {
  auto model = place_model("tiny");
  answer("late\n");
  ScopedEnvVar slow("FAKE_WHISPER_SLEEP", "30");
  auto tool = find_whisper_cli();
  ASSERT_TRUE(tool);
  WhisperSidecar sidecar(model, *tool, std::chrono::milliseconds(300));
  auto text = sidecar.transcribe(kSamples, "en");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().message().starts_with("whisper-cli failed: ")) << text.error().message();
  EXPECT_TRUE(temp_recordings().empty());
}

TEST(WhisperOutput, BracketLinesAreDroppedAndTheRestJoined) {
  struct Case {
    std::string out;
    std::string transcript;
  } cases[] = {
      {"", ""},
      {"one\ntwo\n", "one two"},
      {"one\r\ntwo\r\n", "one two"},
      {"  [music]\n\t[00:01]\nword\n", "word"},
      {"[a]\n  [b]\n", ""},
      {"one\n\ntwo", "one  two"},  // an empty line takes part
      {"one\n  x[not dropped]\n", "one   x[not dropped]"},
      {"one\rtwo\n", "one\rtwo"},  // only a CR right before LF is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(whisper_sidecar::transcript_from_output(c.out), c.transcript);
  }
}

}  // namespace
}  // namespace murmelle::speech
