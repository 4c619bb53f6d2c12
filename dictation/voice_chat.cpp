/*
 * Runs one voice chat turn, from the transcript to window events, history entries and speech.
 * stream_reply drives it: it copies the history, loads the key and calls request_reply, which
 * posts the turn and feeds each network piece to a ReplyReader. The history mutex is held to copy
 * and to append, not during the request. Question and answer are appended together after success,
 * so a failed turn needs no rollback.
 */
#include "dictation/voice_chat.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include "core/base/json_reader.hpp"
#include "core/base/log.hpp"
#include "core/base/trim.hpp"
#include "core/base/utf8.hpp"
#include "core/net/client.hpp"
#include "core/net/client_lines.hpp"
#include "dictation/speech/service_client.hpp"
#include "dictation/speech_output.hpp"

namespace murmelle::voice_chat {
namespace {

const core::log::Logger& chat_log() {
  static const core::log::Logger logger("murmelle_lib::claude::voice_chat");
  return logger;
}

constexpr std::string_view kDefaultApiHost = "https://api.anthropic.com";
constexpr std::string_view kModel = "claude-sonnet-4-6";
constexpr std::uint32_t kMaxTokens = 4096;
constexpr std::string_view kSystemPrompt =
    "You are Murmelle, a helpful voice assistant. Keep responses concise and conversational since they will be read "
    "aloud.";
constexpr std::chrono::seconds kTurnLimit{120};
constexpr std::size_t kSpokenWhole = 500;
constexpr std::size_t kSpokenCut = 300;
constexpr std::string_view kLongReplyNotice = "... Response complete. Check the screen for full details.";
// The most text one reply may hold: far beyond what 4 096 tokens make, far
// below what a stream that never ends would fill memory with.
constexpr std::size_t kReplyCap = std::size_t{1} << 20;

// Text is optional because not every delta carries it; ReplyReader::take passes over one that has
// none.
struct Delta {
  std::optional<std::string> type;
  std::optional<std::string> text;
  static const core::json::RecordSchema<Delta>& schema() {
    static const core::json::RecordSchema<Delta> s{
        "Delta", {core::json::field("type", &Delta::type), core::json::field("text", &Delta::text)}};
    return s;
  }
};

struct StreamEvent {
  std::string type;
  std::optional<Delta> delta;
  static const core::json::RecordSchema<StreamEvent>& schema() {
    static const core::json::RecordSchema<StreamEvent> s{
        "StreamEvent", {core::json::field("type", &StreamEvent::type), core::json::field("delta", &StreamEvent::delta)}};
    return s;
  }
};

// A header value may hold tab and any byte from 0x20 but DEL.
bool header_value_ok(std::string_view value) {
  // The loop variable is unsigned so that bytes from 0x80 up, negative in a signed char, don't
  // count as below 0x20.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// Reads the event stream's lines. Lines are cut from the bytes before they
// are decoded, so a character split between two network pieces stays whole.
// After a "[DONE]" line the rest of that piece waits for the next one.
class ReplyReader {
 public:
  explicit ReplyReader(core::shell::EventEmitter& events) : events_(events) {}

  bool piece(std::string_view bytes) {
    // Lines held back by the last piece run before the new bytes, which keeps the reply in order.
    // waiting_ is emptied first because take may add to it again while the loop runs, when another
    // "[DONE]" turns up.
    held_ = false;
    for (auto waiting = std::exchange(waiting_, {}); const auto& line : waiting) take(line);
    return splitter_.feed(bytes);
  }
  // Moves the text out, so call it once, after the stream has ended.
  std::string take_reply() { return std::move(reply_); }
  // The reply grew past kReplyCap and the stream was ended there.
  bool over_cap() const { return over_cap_; }

 private:
  // Returns false only when the cap would be passed. Lines that are held, unknown or not valid
  // JSON return true, so one odd line doesn't end the turn.
  bool take(std::string_view raw) {
    if (held_) {
      // Stored as a string of its own, since raw is only a view of bytes owned elsewhere.
      waiting_.emplace_back(raw);
      return true;
    }
    // line is a view into decoded, which therefore has to live until the parsing is done.
    const std::string decoded = core::utf8_lossy(raw);
    std::string_view line = core::trim_ascii_space(decoded);
    // Other stream lines, such as "event: ..." and blank ones, are skipped; the event's type is
    // read from the JSON itself.
    if (!line.starts_with("data: ")) return true;
    line.remove_prefix(6);
    if (line == "[DONE]") {
      held_ = true;
      return true;
    }
    auto node = core::json::parse_strict(line);
    if (!node) return true;
    auto event = StreamEvent::schema().read(*node);
    if (!event || event->type != "content_block_delta" || !event->delta || !event->delta->text) return true;
    // Checked before appending, so reply_ never exceeds the cap; a reply of exactly 1048576 bytes
    // still passes. The piece that would cross it is neither kept nor emitted.
    if (reply_.size() + event->delta->text->size() > kReplyCap) {
      over_cap_ = true;
      return false;
    }
    reply_ += *event->delta->text;
    events_.emit("voice-chat-chunk", *event->delta->text);
    return true;
  }

  core::shell::EventEmitter& events_;
  // The callback captures this, so a ReplyReader must stay where it was built: a moved or copied
  // one would still call into the old object.
  core::net::detail::LineSplitter splitter_{[this](std::string_view line) { return take(line); },
                                            core::net::kDefaultReplyCap};
  std::vector<std::string> waiting_;
  bool held_ = false;
  bool over_cap_ = false;
  std::string reply_;
};

}  // namespace

core::json::OrderedJson chat_messages_json(const std::vector<ChatMessage>& messages) {
  auto list = core::json::OrderedJson::array();
  for (const auto& message : messages) {
    core::json::OrderedJson m;
    m["role"] = message.role;
    m["content"] = message.content;
    list.push_back(std::move(m));
  }
  return list;
}

core::json::OrderedJson request_body(const std::vector<ChatMessage>& history, const std::string& transcript) {
  // Works on a copy. The transcript joins the stored history only in stream_reply, once the reply
  // is there.
  auto turn = history;
  turn.push_back({"user", transcript});
  core::json::OrderedJson body;
  body["model"] = kModel;
  body["max_tokens"] = kMaxTokens;
  body["stream"] = true;
  body["system"] = kSystemPrompt;
  body["messages"] = chat_messages_json(turn);
  return body;
}

core::Result<std::string> request_reply(const std::string& key, const std::vector<ChatMessage>& history,
                                        const std::string& transcript, core::shell::EventEmitter& events) {
  // Refused before anything is sent: a key pasted with its line break, for example, contains 0x0a
  // and fails here.
  if (!header_value_ok(key)) return core::fail("failed to parse header value");
  auto client = speech::service_client();
  if (!client) return std::unexpected(client.error());

  // on_chunk below holds a reference to this reader, so it must outlive the send.
  ReplyReader reader(events);
  core::net::HttpRequest request{.method = "POST", .url = speech::base_url("MURMELLE_ANTHROPIC_URL", kDefaultApiHost) + "/v1/messages"};
  request.header("x-api-key", key).header("anthropic-version", "2023-06-01").header("content-type", "application/json");
  request.body = core::json::compact(request_body(history, transcript));
  request.timeout = kTurnLimit;
  request.on_chunk = [&reader](std::string_view bytes) { return reader.piece(bytes); };
  auto response = client->send(request);
  // Tested before the response, so a stream ended at the cap is reported as such whatever send
  // returned.
  if (reader.over_cap())
    return core::fail("Voice chat reply longer than " + std::to_string(kReplyCap) + " bytes: the turn was ended");
  if (!response) return std::unexpected(response.error());
  if (!response->ok()) {
    std::string_view reason = core::net::standard_reason(response->status);
    return core::fail("Anthropic API error " + std::to_string(response->status) + " " +
                      std::string(reason.empty() ? "<unknown status code>" : reason) + ": " +
                      core::utf8_lossy(response->body));
  }
  std::string reply = reader.take_reply();
  events.emit("voice-chat-complete", reply);
  chat_log().info("Voice chat response: {} chars", reply.size());
  return reply;
}

void stream_reply(std::shared_ptr<AppState> state, std::string transcript, const speech::KeyLoader& load_key) {
  std::vector<ChatMessage> history;
  {
    // The lock covers only this copy; the request that follows can take up to kTurnLimit.
    std::lock_guard lock(state->voice_chat_history->mutex);
    history = state->voice_chat_history->value;
  }
  // An empty load_key function counts the same as a missing key.
  auto key = load_key ? load_key("anthropic") : std::nullopt;
  if (!key || key->empty()) {
    state->events->emit("transcription-error", "No Anthropic API key set");
    return;
  }
  auto reply = request_reply(*key, history, transcript, *state->events);
  if (!reply) {
    // The windows may already have received chunks of this reply by now.
    state->events->emit("transcription-error", reply.error().message());
    return;
  }
  Settings settings;
  {
    // Both entries go in under one lock, so no one holding the mutex sees a question without its
    // answer. Any lock snapshot_settings takes is nested inside this one. Settings are read after
    // the reply, so a change made during the turn counts.
    std::lock_guard lock(state->voice_chat_history->mutex);
    state->voice_chat_history->value.push_back({"user", std::move(transcript)});
    state->voice_chat_history->value.push_back({"assistant", *reply});
    settings = snapshot_settings(*state);
  }
  // Speaking starts after the lock is released, so it doesn't hold up users of the history.
  if (settings.ttsEnabled) speak_response(*state, *reply, settings.ttsVoice, settings.ttsRate);
}

std::string speech_text(std::string_view reply) {
  std::string text;
  for (;;) {
    const auto open = reply.find("```");
    // The search starts past the opening fence so as not to find it again. "Use ```x``` now"
    // becomes "Use [code block] now"; a fence that is never closed ends the loop and its text is
    // kept as it stands.
    const auto close = open == std::string_view::npos ? open : reply.find("```", open + 3);
    if (close == std::string_view::npos) break;
    text.append(reply.substr(0, open)).append("[code block]");
    reply.remove_prefix(close + 3);
  }
  text.append(reply);
  // Measured after the replacement, so long code blocks don't count towards the limit.
  if (text.size() <= kSpokenWhole) return text;
  // Steps back over UTF-8 continuation bytes. With a two-byte character at bytes 299 and 300, the
  // cut moves from 300 to 299 and drops the character whole.
  std::size_t cut = kSpokenCut;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text.append(kLongReplyNotice);
}

void speak_response(AppState& state, std::string_view reply, const std::string& voice, float rate) {
  (void)tts::speak(state, voice, rate, speech_text(reply));
}

}  // namespace murmelle::voice_chat
