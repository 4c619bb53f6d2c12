#pragma once
// messages_peer.py: a stand-in for the Anthropic Messages API that streams
// each reply in pieces, one network write apiece with a pause between, over
// HTTP or HTTPS (a fresh self-signed certificate for 127.0.0.1 and
// localhost), and records every request it received.

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/python_peer.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"
#include "tests/fakes/loopback_identity.hpp"

namespace fakes {

struct MessagesReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers = {{"content-type", "text/event-stream"}};
  std::vector<std::string> pieces;  // bytes, each sent as its own chunk
  int pause_ms = 30;
  bool drop = false;  // the connection closes after the pieces, the body unfinished
};

struct MessagesRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};

// One server-sent event as the Messages API writes it.
inline std::string messages_event(const std::string& type, const core::json::Json& data) {
  return "event: " + type + "\ndata: " + data.dump() + "\n\n";
}

// A whole reply stream of one content block, its deltas one event each.
inline std::string messages_turn(const core::json::Json& block, const std::vector<core::json::Json>& deltas,
                                 const std::string& stop_reason) {
  using core::json::Json;
  std::string s = messages_event(
      "message_start",
      Json{{"type", "message_start"},
           {"message",
            {{"id", "msg_fake"}, {"type", "message"}, {"role", "assistant"}, {"model", "claude-sonnet-4-6"},
             {"content", Json::array()}, {"stop_reason", nullptr}, {"stop_sequence", nullptr},
             {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
  s += messages_event("content_block_start", Json{{"type", "content_block_start"}, {"index", 0}, {"content_block", block}});
  for (const auto& delta : deltas)
    s += messages_event("content_block_delta", Json{{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}});
  s += messages_event("content_block_stop", Json{{"type", "content_block_stop"}, {"index", 0}});
  s += messages_event("message_delta", Json{{"type", "message_delta"},
                                           {"delta", {{"stop_reason", stop_reason}, {"stop_sequence", nullptr}}},
                                           {"usage", {{"output_tokens", 5}}}});
  s += messages_event("message_stop", Json{{"type", "message_stop"}});
  return s;
}

// A whole reply stream whose text comes in `texts`, one delta each.
inline std::string messages_stream(const std::vector<std::string>& texts) {
  std::vector<core::json::Json> deltas;
  for (const auto& text : texts) deltas.push_back({{"type", "text_delta"}, {"text", text}});
  return messages_turn({{"type", "text"}, {"text", ""}}, deltas, "end_turn");
}

// A reply stream in which the model calls one tool with `input`.
inline std::string messages_tool_use_stream(const std::string& tool, const core::json::Json& input) {
  return messages_turn(
      {{"type", "tool_use"}, {"id", "toolu_fake_1"}, {"name", tool}, {"input", core::json::Json::object()}},
      {{{"type", "input_json_delta"}, {"partial_json", input.dump()}}}, "tool_use");
}

// Killed with its process group on destruction.
class MessagesPeer {
 public:
  explicit MessagesPeer(Scheme scheme = Scheme::http) : scheme_(scheme) {
    set_reply({});
    std::vector<std::string> args{dir_.path().string()};
    if (scheme == Scheme::https) {
      cert_pem_ = write_loopback_identity(dir_.path());
      args.push_back(cert_file().string());
      args.push_back((dir_.path() / "peer.key").string());
    }
    peer_.emplace(std::filesystem::path(__FILE__).parent_path() / "messages_peer.py", args);
  }

  std::string base_url() const {
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer_->port());
  }
  const std::string& cert_pem() const { return cert_pem_; }
  std::filesystem::path cert_file() const { return dir_.path() / "peer.crt"; }

  // What the next requests are answered with; a request whose body holds
  // the text of an entry of `when` gets the first such entry's reply.
  void set_reply(const MessagesReply& reply, const std::vector<std::pair<std::string, MessagesReply>>& when = {}) {
    core::json::Json doc = reply_json(reply);
    for (const auto& [text, answer] : when) doc["when"].push_back({{"body_has", text}, {"reply", reply_json(answer)}});
    if (!core::files::write_atomic(dir_.path() / "reply.json", doc.dump(), 0600))
      throw std::runtime_error("cannot write the peer's reply");
  }

  std::vector<MessagesRequest> requests() const {
    std::vector<MessagesRequest> seen;
    std::ifstream in(dir_.path() / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto entry = core::json::try_parse(line);
      if (!entry) continue;
      MessagesRequest r{entry->value("method", ""), entry->value("path", ""), {},
                        core::base64::decode(entry->value("body", "")).value_or("")};
      for (const auto& pair : (*entry)["headers"]) r.headers.emplace_back(pair[0], pair[1]);
      seen.push_back(std::move(r));
    }
    return seen;
  }

 private:
  static core::json::Json reply_json(const MessagesReply& reply) {
    core::json::Json pieces = core::json::Json::array();
    for (const auto& piece : reply.pieces) pieces.push_back(core::base64::encode(piece));
    core::json::Json headers = core::json::Json::array();
    for (const auto& [name, value] : reply.headers) headers.push_back({name, value});
    return {{"status", reply.status}, {"headers", headers}, {"pieces", pieces},
            {"pause_ms", reply.pause_ms}, {"drop", reply.drop}};
  }

  Scheme scheme_;
  core::testing::TempDir dir_;
  std::string cert_pem_;
  std::optional<core::testing::PythonPeer> peer_;
};

}  // namespace fakes
