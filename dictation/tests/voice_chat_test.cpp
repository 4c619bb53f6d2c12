// Voice-chat turns against a stand-in of the Messages API over HTTPS that
// streams its replies in pieces.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/proc/which.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_memory.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/commands/claude_commands.hpp"
#include "dictation/voice_chat.hpp"
#include "tests/fakes/endless_peer.hpp"
#include "tests/fakes/messages_peer.hpp"
#include "tests/fakes/recorded_args.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::ScopedEnvVar;

const std::string kSystem =
    "You are Murmelle, a helpful voice assistant. Keep responses concise and conversational since they will be read "
    "aloud.";

std::string data_line(const Json& event) { return "data: " + event.dump() + "\n"; }
std::string crlf(std::string text) {
  for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  return text;
}
std::string text_delta(const std::string& text) {
  return data_line({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}});
}

class VoiceChatTest : public ::testing::Test {
 protected:
  void SetUp() override { state_->events->set_target(&recorder_); }
  void TearDown() override { state_->events->set_target(nullptr); }

  void turn(const std::string& transcript) {
    voice_chat::stream_reply(state_, transcript, [this](std::string_view service) -> std::optional<std::string> {
      asked_for_ = std::string(service);
      return key_;
    });
  }
  std::vector<core::shell::RecordingEmitter::Emitted> emitted() const { return recorder_.emitted(); }
  std::vector<ChatMessage> history() {
    std::lock_guard lock(state_->voice_chat_history->mutex);
    return state_->voice_chat_history->value;
  }
  static core::shell::RecordingEmitter::Emitted event(const char* name, Json payload = nullptr) {
    return {std::nullopt, name, std::move(payload)};
  }

  fakes::MessagesPeer peer_{fakes::Scheme::https};
  ScopedEnvVar url_{"MURMELLE_ANTHROPIC_URL", peer_.base_url()};
  ScopedEnvVar ca_{"MURMELLE_CA_FILE", peer_.cert_file().string()};
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  core::shell::RecordingEmitter recorder_;
  std::optional<std::string> key_ = "sk-ant-key";
  std::string asked_for_;
  core::shell::CommandRegistry registry_;
};

TEST_F(VoiceChatTest, EachTurnSendsTheWholeConversationAndAppendsItsPair) {
  peer_.set_reply({.pieces = {fakes::messages_stream({"Hello", " there"})}});
  turn("hi");
  EXPECT_EQ(asked_for_, "anthropic");
  EXPECT_EQ(emitted(), (std::vector{event("voice-chat-chunk", "Hello"), event("voice-chat-chunk", " there"),
                                    event("voice-chat-complete", "Hello there")}));

  peer_.set_reply({.pieces = {fakes::messages_stream({"Fine"})}});
  turn("how are you");
  EXPECT_EQ(history(), (std::vector<ChatMessage>{
                           {"user", "hi"}, {"assistant", "Hello there"}, {"user", "how are you"}, {"assistant", "Fine"}}));

  auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/messages");
  EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-key");
  EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // Members in this order, exactly.
  EXPECT_EQ(requests[0].body, R"({"model":"claude-sonnet-4-6","max_tokens":4096,"stream":true,"system":")" + kSystem +
                                  R"(","messages":[{"role":"user","content":"hi"}]})");
  auto second = core::json::OrderedJson::parse(requests[1].body);
  EXPECT_EQ(second["messages"].dump(),
            R"([{"role":"user","content":"hi"},{"role":"assistant","content":"Hello there"},)"
            R"({"role":"user","content":"how are you"}])");
}

TEST_F(VoiceChatTest, ReadsOnlyTextDeltasFromTheStreamWhateverItsPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> chunks;
  };
  const std::string cafe = text_delta("café");
  const auto split = cafe.find("\xc3\xa9") + 1;  // between the two bytes of "é"
  const std::vector<Case> cases = {
      {"CRLF line ends", {crlf("event: content_block_delta\n" + text_delta("a") + "\n" + text_delta("b"))}, {"a", "b"}},
      {"a character split between two pieces", {cafe.substr(0, split), cafe.substr(split)}, {"café"}},
      {"a line split across three pieces", {"da", "ta: " + text_delta("x").substr(6, 10), text_delta("x").substr(16)},
       {"x"}},
      {"other events, deltas without text and undecodable data are skipped",
       {data_line({{"type", "message_start"}, {"message", Json::object()}}) +
        data_line({{"type", "content_block_delta"}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{"}}}}) +
        data_line({{"type", "content_block_delta"}, {"delta", nullptr}}) +
        data_line({{"type", "error"}, {"error", {{"type", "overloaded_error"}}}}) +
        R"(data: {"type":"content_block_delta","delta":{"text":"dup"},"type":"x"})" "\n"
        R"(data: {"type":"content_block_delta","delta":{"text":7}})" "\n"
        "data: not json\n" + text_delta("kept") + ": comment\n\n"},
       {"kept"}},
      {"lines after [DONE] wait for the next piece", {text_delta("1") + "data: [DONE]\n" + text_delta("2"), text_delta("3")},
       {"1", "2", "3"}},
      {"and are never read when none follows", {text_delta("1") + "data: [DONE]\n" + text_delta("2")}, {"1"}},
      {"a last line without a line feed is dropped", {text_delta("1") + text_delta("2").substr(0, text_delta("2").size() - 1)},
       {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::shell::RecordingEmitter fresh;
    state_->events->set_target(&fresh);
    peer_.set_reply({.pieces = c.pieces});
    turn("q");
    std::vector<core::shell::RecordingEmitter::Emitted> expected;
    std::string reply;
    for (const auto& chunk : c.chunks) {
      expected.push_back(event("voice-chat-chunk", chunk));
      reply += chunk;
    }
    expected.push_back(event("voice-chat-complete", reply));
    EXPECT_EQ(fresh.emitted(), expected);
    state_->events->set_target(&recorder_);
  }
}

TEST_F(VoiceChatTest, FailedTurnsReportOneErrorAndLeaveTheHistory) {
  state_->voice_chat_history->value = {{"user", "before"}, {"assistant", "kept"}};
  const std::string refusal = R"({"type":"error","error":{"type":"rate_limit_error","message":"slow down"}})";
  struct Case {
    const char* name;
    std::optional<std::string> key;
    fakes::MessagesReply reply;
    std::vector<std::string> chunks;  // emitted before the error
    std::string error;                // empty: the HTTP client's own text
    bool sent = true;
  };
  const std::vector<Case> cases = {
      {"no key stored", std::nullopt, {}, {}, "No Anthropic API key set", false},
      {"an empty key", "", {}, {}, "No Anthropic API key set", false},
      {"a key with a line break", "sk\nX-Injected: 1", {}, {}, "failed to parse header value", false},
      {"a key with DEL", "sk\x7f", {}, {}, "failed to parse header value", false},
      {"a refusal", "sk", {.status = 429, .headers = {{"content-type", "application/json"}}, .pieces = {refusal}}, {},
       "Anthropic API error 429 Too Many Requests: " + refusal},
      {"a status without a standard phrase", "sk", {.status = 529, .pieces = {"over", "loaded"}}, {},
       "Anthropic API error 529 <unknown status code>: overloaded"},
      {"the connection lost mid-stream", "sk", {.pieces = {text_delta("partial")}, .drop = true}, {"partial"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::shell::RecordingEmitter fresh;
    state_->events->set_target(&fresh);
    key_ = c.key;
    peer_.set_reply(c.reply);
    const auto before = peer_.requests().size();
    turn("question");
    auto got = fresh.emitted();
    ASSERT_EQ(got.size(), c.chunks.size() + 1);
    for (std::size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(got[i], event("voice-chat-chunk", c.chunks[i]));
    EXPECT_EQ(got.back().event, "transcription-error");
    if (!c.error.empty()) EXPECT_EQ(got.back().payload, c.error);
    else EXPECT_FALSE(got.back().payload.get<std::string>().empty());
    EXPECT_EQ(peer_.requests().size(), before + (c.sent ? 1 : 0));
    EXPECT_EQ(history(), (std::vector<ChatMessage>{{"user", "before"}, {"assistant", "kept"}}));
  }
}

// A reply stream that never ends: the turn stops at 1 MiB of text with an
// error of its own, well before its time limit, holding no more than that.
TEST_F(VoiceChatTest, AnEndlessReplyEndsTheTurnAtItsCap) {
  fakes::EndlessPeer endless(fakes::Endless::sse);
  const fs::path ca = fs::path(peer_.cert_file()).parent_path() / "endless.pem";
  ASSERT_TRUE(core::files::write_atomic(ca, endless.cert_pem(), 0600));
  ScopedEnvVar url("MURMELLE_ANTHROPIC_URL", endless.url(""));
  ScopedEnvVar trust("MURMELLE_CA_FILE", ca.string());
  core::testing::reset_peak(::getpid());
  const auto before = core::testing::status_bytes(::getpid(), "VmRSS");
  const auto started = std::chrono::steady_clock::now();
  turn("tell me everything");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_LT(core::testing::status_bytes(::getpid(), "VmHWM"), before + 64 * core::testing::kMiB);
  auto got = emitted();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), event("transcription-error", "Voice chat reply longer than 1048576 bytes: the turn was ended"));
  std::size_t streamed = 0;
  for (const auto& e : got)
    if (e.event == "voice-chat-chunk") streamed += e.payload.get<std::string>().size();
  EXPECT_LE(streamed, std::size_t{1} << 20);
  EXPECT_TRUE(history().empty());
}

TEST_F(VoiceChatTest, ClearingDuringATurnKeepsThatTurnsPair) {
  ASSERT_TRUE(core::shell::add_all(registry_, claude_commands(state_)));
  state_->voice_chat_history->value = {{"user", "old"}, {"assistant", "older"}};
  peer_.set_reply({.pieces = {text_delta("first"), text_delta(" second")}, .pause_ms = 300});
  auto running = std::async(std::launch::async, [&] { turn("now"); });
  ASSERT_TRUE(core::testing::eventually([&] { return !recorder_.emitted().empty(); }));
  EXPECT_EQ(registry_.find("clear_voice_chat_history")->run(core::shell::Args("clear_voice_chat_history", Json::object())),
            core::json::OrderedJson(nullptr));
  running.get();
  EXPECT_EQ(history(), (std::vector<ChatMessage>{{"user", "now"}, {"assistant", "first second"}}));
}

TEST(SpeechText, NamesCodeBlocksAndCutsLongReplies) {
  const std::string notice = "... Response complete. Check the screen for full details.";
  struct Case {
    const char* name;
    std::string reply, spoken;
  };
  const std::string a300(300, 'a');
  const std::vector<Case> cases = {
      {"500 bytes are spoken whole", std::string(500, 'a'), std::string(500, 'a')},
      {"501 bytes are cut at 300", std::string(501, 'a'), a300 + notice},
      {"a character across byte 300 is left out whole", std::string(299, 'a') + "é" + std::string(300, 'b'),
       std::string(299, 'a') + notice},
      {"a character ending at byte 300 stays", std::string(298, 'a') + "é" + std::string(300, 'b'),
       std::string(298, 'a') + "é" + notice},
      {"only a code block", "```cpp\nint main() {}\n```", "[code block]"},
      {"two blocks, shortest matches", "see ```a``` and ```b\n``` done", "see [code block] and [code block] done"},
      {"an unclosed fence is read", "x ```y", "x ```y"},
      {"blocks are named before the length counts", "ok ```" + std::string(600, 'c') + "```", "ok [code block]"},
  };
  for (const auto& c : cases) EXPECT_EQ(voice_chat::speech_text(c.reply), c.spoken) << c.name;
}

TEST_F(VoiceChatTest, RepliesAreSpokenOnlyWithSpeechOutputOn) {
  core::testing::TempDir speech;
  fs::create_directories(speech.path() / "bin");
  fs::create_symlink(fs::path(BELMORIX_FAKES_DIR) / "espeak_recorder.sh", speech.path() / "bin" / "espeak-ng");
  ScopedEnvVar real("REAL_ESPEAK_NG", core::proc::which("espeak-ng").value_or("/usr/bin/espeak-ng"));
  ScopedEnvVar record("SPEECH_RECORD", speech.path().string());
  ScopedEnvVar path("PATH", (speech.path() / "bin").string() + ":" + std::getenv("PATH"));
  auto speeches = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(speech.path()))
      if (entry.path().filename().string().starts_with("args.")) ++n;
    return n;
  };
  state_->settings->value.ttsVoice = "en-us";
  peer_.set_reply({.pieces = {fakes::messages_stream({"Plain answer"})}, .pause_ms = 0});
  turn("silent");
  EXPECT_EQ(history().size(), 2u);

  state_->settings->value.ttsEnabled = true;
  peer_.set_reply({.pieces = {fakes::messages_stream({"Look: ```ls -la```"})}, .pause_ms = 0});
  turn("aloud");
  EXPECT_EQ(history().size(), 4u);
  ASSERT_TRUE(core::testing::eventually([&] { return speeches() == 1; }));
  for (const auto& entry : fs::directory_iterator(speech.path())) {
    if (!entry.path().filename().string().starts_with("args.")) continue;
    auto args = core::files::read_file(entry.path()).value_or("");
    EXPECT_EQ(args, fakes::recorded({"-s", "275", "-v", "en-us", "--", "Look: [code block]"}));
  }
  EXPECT_TRUE(core::testing::eventually([&] { return !state_->is_speaking->load(); }));
  EXPECT_EQ(speeches(), 1);
}

}  // namespace
}  // namespace murmelle
