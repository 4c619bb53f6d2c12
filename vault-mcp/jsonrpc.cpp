#include "vault-mcp/jsonrpc.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"
#include "vault-mcp/tools.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
using core::json::member;
using core::json::Node;
using core::json::OrderedJson;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// Versions whose messages this server speaks; a client asking for another gets ours.
constexpr std::array<std::string_view, 2> kSupportedVersions{"2024-11-05", "2025-03-26"};

constexpr std::string_view kInstructions =
    "Lockmere vault integration (Belmorix Suite by Tindleworks). Use vault_status to check if the vault is "
    "unlocked, list_secrets to see available secrets, and get_secret to retrieve specific credentials.";

OrderedJson envelope(const Json& id) {
  OrderedJson out;
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  return out;
}

OrderedJson result(const Json& id, OrderedJson value) {
  auto out = envelope(id);
  out["result"] = std::move(value);
  return out;
}

OrderedJson error(const Json& id, int code, std::string message) {
  auto out = envelope(id);
  out["error"] = {{"code", code}, {"message", std::move(message)}};
  return out;
}

// A request: {"jsonrpc": "2.0", "id": string or number, "method": string}.
// It points into the node it was read from.
struct Message {
  const Node* id = nullptr;  // none for a notification
  std::string_view method;
  const Node* params = nullptr;

  bool is_request() const { return id != nullptr; }
  Json id_value() const { return id ? core::json::to_json(*id) : Json(); }
};

// Read from the node itself, in one look over its members (of repeated keys
// the last one counts, as in member()): a conversion of the whole message,
// params and all, only to look at three members cost every call twice.
std::optional<Message> read_message(const Node& node) {
  if (node.kind != Node::Kind::object) return std::nullopt;
  Message m;
  const Node* version = nullptr;
  const Node* method = nullptr;
  for (const auto& [key, value] : node.members) {
    const std::string_view k = key;
    if (k == "jsonrpc") version = &value;
    else if (k == "method") method = &value;
    else if (k == "id") m.id = &value;
    else if (k == "params") m.params = &value;
  }
  auto is_text = [](const Node* n) { return n && n->kind == Node::Kind::string; };
  if (!is_text(version) || version->text != "2.0" || !is_text(method)) return std::nullopt;
  m.method = method->text;
  const bool id_fits = !m.id || m.id->kind == Node::Kind::string ||
                       (m.id->kind == Node::Kind::number && core::json::to_json(*m.id).is_number_integer());
  if (!id_fits) return std::nullopt;
  return m;
}

// The compact text of a request's id (a string, or an integer of 64 bits),
// as the JSON writer gives it.
std::string id_text(const Node& id) {
  if (id.kind == Node::Kind::string) return core::json::compact_string(id.text);
  const Json value = core::json::to_json(id);
  return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                    : std::to_string(value.get<std::int64_t>());
}

// The answer's text, written around the compact id and tool text: building
// it as an ordered JSON value and writing that out cost a call as much as
// the rest of its work here.
std::string call_tool(const Message& m, std::chrono::milliseconds limit) {
  auto failed = [&](std::string message) {
    return core::json::compact(error(m.id_value(), kInvalidParams, std::move(message)));
  };
  const Node* name = m.params ? member(*m.params, "name") : nullptr;
  if (!name || name->kind != Node::Kind::string) return failed("missing tool name");
  const Tool* tool = find_tool(name->text);
  if (!tool) return failed("tool not found");
  static const Node no_arguments = [] {
    Node empty;
    empty.kind = Node::Kind::object;
    return empty;
  }();
  const Node* given = member(*m.params, "arguments");
  auto text = tool->call(given && given->kind != Node::Kind::null ? *given : no_arguments, limit);
  if (!text) return failed("failed to deserialize parameters: " + text.error().message());
  constexpr std::string_view head = R"({"jsonrpc":"2.0","id":)";
  constexpr std::string_view content = R"(,"result":{"content":[{"type":"text","text":)";
  constexpr std::string_view tail = R"(}],"isError":false}})";
  const std::string id = id_text(*m.id);
  const std::string value = core::json::compact_string(*text);
  std::string reply;
  reply.reserve(head.size() + id.size() + content.size() + value.size() + tail.size());
  reply.append(head).append(id).append(content).append(value).append(tail);
  return reply;
}

OrderedJson list_tools(const Message& m) {
  OrderedJson list = OrderedJson::array();
  for (const auto& t : tools())
    list.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", t.input_schema}});
  return result(m.id_value(), {{"tools", std::move(list)}});
}

OrderedJson pong(const Message& m) { return result(m.id_value(), OrderedJson::object()); }

// The compact text of the answer.
std::optional<std::string> answer_message(const Node& node, std::chrono::milliseconds limit) {
  auto m = read_message(node);
  if (!m) {
    // Responses to requests we never send are dropped; anything else is malformed.
    const Json j = core::json::to_json(node);
    if (j.is_object() && j.contains("id") && (j.contains("result") || j.contains("error"))) return std::nullopt;
    return core::json::compact(error(nullptr, kInvalidRequest, "Invalid Request"));
  }
  if (!m->is_request()) return std::nullopt;  // notifications: initialized, cancelled, ...
  if (m->method == "tools/call") return call_tool(*m, limit);
  if (m->method == "ping") return core::json::compact(pong(*m));
  if (m->method == "tools/list") return core::json::compact(list_tools(*m));
  if (m->method == "initialize")
    return core::json::compact(error(m->id_value(), kInvalidRequest, "already initialized"));
  return core::json::compact(error(m->id_value(), kMethodNotFound, "Method not found"));
}

}  // namespace

core::Result<Opening> answer_opening(std::string_view line) {
  auto node = core::json::parse_strict(line);
  if (!node) return core::fail("invalid JSON-RPC message: " + node.error().message());
  auto m = read_message(*node);
  if (m && m->is_request() && m->method == "ping") return Opening{core::json::compact(pong(*m)), false};
  if (!m || !m->is_request() || m->method != "initialize")
    return core::fail("expected initialize request, got " +
                      (m ? "method " + std::string(m->method) : std::string("another message")));
  const Node* version = m->params ? member(*m->params, "protocolVersion") : nullptr;
  if (!version || version->kind != Node::Kind::string)
    return core::fail("invalid initialize request: missing field `protocolVersion`");
  std::string_view agreed = kProtocolVersion;
  for (auto v : kSupportedVersions)
    if (v == version->text) agreed = v;
  OrderedJson info;
  info["protocolVersion"] = agreed;
  info["capabilities"] = {{"tools", OrderedJson::object()}};
  info["serverInfo"] = {{"name", "lockmere-mcp"}, {"version", "0.1.0"}};
  info["instructions"] = kInstructions;
  return Opening{core::json::compact(result(m->id_value(), std::move(info))), true};
}

std::optional<std::string> answer(std::string_view line, std::chrono::milliseconds limit) {
  return answer(core::json::parse_strict(line), limit);
}

std::optional<std::string> answer(const core::Result<Node>& node, std::chrono::milliseconds limit) {
  if (!node) return core::json::compact(error(nullptr, kParseError, "Parse error: " + node.error().message()));
  if (node->kind != Node::Kind::array) return answer_message(*node, limit);
  if (node->items.empty()) return core::json::compact(error(nullptr, kInvalidRequest, "Invalid Request"));
  // The compact array of the compact answers.
  std::string replies;
  for (const auto& item : node->items)
    if (auto out = answer_message(item, limit)) replies += (replies.empty() ? "[" : ",") + std::move(*out);
  if (replies.empty()) return std::nullopt;
  return replies + "]";
}

bool reaches_vault(const core::Result<Node>& node) {
  if (!node) return false;
  auto is_call = [](const Node& item) {
    auto m = read_message(item);
    return m && m->is_request() && m->method == "tools/call";
  };
  if (node->kind != Node::Kind::array) return is_call(*node);
  return std::any_of(node->items.begin(), node->items.end(), is_call);
}

std::string answer_unread(const core::Error& why) {
  return core::json::compact(error(nullptr, kInvalidRequest, "Invalid Request: " + why.message()));
}

}  // namespace lockmere_mcp
