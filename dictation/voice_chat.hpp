#pragma once
// The voice chat: each transcript is the user's next turn with the Anthropic
// Messages API. The reply streams to the windows as "voice-chat-chunk" and,
// once whole, is "voice-chat-complete", joins the history with its question
// and is spoken when speech output is on. A failed turn is one
// "transcription-error" and leaves the history as it was.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "dictation/app_state.hpp"
#include "dictation/speech/transcribe.hpp"

namespace murmelle::voice_chat {

// The messages as JSON objects with "role" and "content", in that order.
core::json::OrderedJson chat_messages_json(const std::vector<ChatMessage>& messages);

// The request body of a turn: the history so far, then the transcript as the user's turn.
core::json::OrderedJson request_body(const std::vector<ChatMessage>& history, const std::string& transcript);

// Sends the turn and reads the streamed reply, emitting each text piece;
// the whole reply, or the error's display text. The host is
// MURMELLE_ANTHROPIC_URL (default the public API), trusted by the system's
// roots plus the PEM file MURMELLE_CA_FILE when set.
core::Result<std::string> request_reply(const std::string& key, const std::vector<ChatMessage>& history,
                                        const std::string& transcript, core::shell::EventEmitter& events);

// One turn, run as a task of its own: the reply is appended to the history
// with its question and spoken when ttsEnabled is on.
void stream_reply(std::shared_ptr<AppState> state, std::string transcript, const speech::KeyLoader& load_key);

// What of a reply is read aloud: code blocks named, not read, and a reply
// over 500 bytes cut at the character boundary at or below byte 300 with a
// pointer to the screen.
std::string speech_text(std::string_view reply);

// Speaks speech_text(reply) with the voice and rate; a failure is dropped.
void speak_response(AppState& state, std::string_view reply, const std::string& voice, float rate);

}  // namespace murmelle::voice_chat
