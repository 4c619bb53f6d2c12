#include "core/companion/mcp_endpoint.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/json_reader.hpp"
#include "core/companion/workers.hpp"

namespace core::companion {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::net::Request;
using core::net::Responder;
using core::net::Response;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Answers above this size are followed by a trim of the heap.
constexpr std::size_t kLargeAnswer = 1024 * 1024;

// What this server speaks; a client asking for another gets the first.
constexpr std::array<std::string_view, 4> kVersions{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

struct Endpoint {
  McpServerInfo info;
  std::vector<McpTool> tools;
};

OrderedJson reply(const Json& id, std::string_view member, OrderedJson value) {
  OrderedJson out;
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out[std::string(member)] = std::move(value);
  return out;
}

OrderedJson error(const Json& id, int code, std::string message) {
  return reply(id, "error", {{"code", code}, {"message", std::move(message)}});
}

struct Message {
  Json id;
  std::string method;
  Json params;
  bool is_request = false;
};

// None for what needs no answer: a response from the client, or a message
// that is not a request at all (answered as invalid by the caller).
std::optional<Message> read_message(const Json& j) {
  if (!j.is_object() || j.value("jsonrpc", Json()) != "2.0" || !j.contains("method") || !j["method"].is_string())
    return std::nullopt;
  Message m;
  m.method = j["method"];
  m.params = j.value("params", Json::object());
  if (j.contains("id")) {
    m.id = j["id"];
    if (!m.id.is_string() && !m.id.is_number_integer()) return std::nullopt;
    m.is_request = true;
  }
  return m;
}

bool is_client_response(const Json& j) {
  return j.is_object() && j.contains("id") && !j.contains("method") && (j.contains("result") || j.contains("error"));
}

OrderedJson initialize(const Endpoint& e, const Message& m) {
  std::string_view agreed = kVersions.front();
  if (m.params.is_object() && m.params.contains("protocolVersion") && m.params["protocolVersion"].is_string()) {
    const std::string& asked = m.params["protocolVersion"].get_ref<const std::string&>();
    if (std::find(kVersions.begin(), kVersions.end(), asked) != kVersions.end()) agreed = asked;
  }
  OrderedJson result;
  result["protocolVersion"] = agreed;
  result["capabilities"] = {{"tools", OrderedJson::object()}};
  result["serverInfo"] = {{"name", e.info.name}, {"version", e.info.version}};
  if (!e.info.instructions.empty()) result["instructions"] = e.info.instructions;
  return reply(m.id, "result", std::move(result));
}

OrderedJson list_tools(const Endpoint& e, const Message& m) {
  OrderedJson list = OrderedJson::array();
  for (const auto& t : e.tools)
    list.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", t.input_schema}});
  return reply(m.id, "result", {{"tools", std::move(list)}});
}

OrderedJson call_tool(const Endpoint& e, const Message& m) {
  if (!m.params.is_object() || !m.params.contains("name") || !m.params["name"].is_string())
    return error(m.id, kInvalidParams, "missing tool name");
  const std::string& name = m.params["name"].get_ref<const std::string&>();
  auto tool = std::find_if(e.tools.begin(), e.tools.end(), [&](const McpTool& t) { return t.name == name; });
  if (tool == e.tools.end()) return error(m.id, kInvalidParams, "Unknown tool: " + name);
  Json arguments = m.params.value("arguments", Json::object());
  if (arguments.is_null()) arguments = Json::object();
  if (!arguments.is_object()) return error(m.id, kInvalidParams, "arguments must be an object");
  Result<Json> outcome = fail("tool failed");
  try {
    outcome = tool->call(arguments);
  } catch (const std::exception& ex) {
    outcome = fail(std::string("tool failed: ") + ex.what());
  }
  const bool failed = !outcome;
  std::string text = failed                 ? outcome.error().message()
                     : outcome->is_string() ? std::move(outcome->get_ref<std::string&>())
                                            : core::json::pretty(*outcome);
  OrderedJson content = OrderedJson::array();
  content.push_back({{"type", "text"}, {"text", std::move(text)}});
  return reply(m.id, "result", {{"content", std::move(content)}, {"isError", failed}});
}

std::optional<OrderedJson> answer_one(const Endpoint& e, const Json& j) {
  auto m = read_message(j);
  if (!m) {
    if (is_client_response(j)) return std::nullopt;
    return error(j.is_object() && j.contains("id") ? j["id"] : Json(), kInvalidRequest, "Invalid Request");
  }
  if (!m->is_request) return std::nullopt;  // notifications: initialized, cancelled, ...
  if (m->method == "initialize") return initialize(e, *m);
  if (m->method == "ping") return reply(m->id, "result", OrderedJson::object());
  if (m->method == "tools/list") return list_tools(e, *m);
  if (m->method == "tools/call") return call_tool(e, *m);
  return error(m->id, kMethodNotFound, "Method not found: " + m->method);
}

bool wants_stream(const Request& req) {
  const std::string* accept = req.headers.first("accept");
  return accept != nullptr && accept->find("text/event-stream") != std::string::npos;
}

// The body of an answer, written as each reply is made, so that no reply is
// held longer than it takes to serialise it. Past the byte bound a reply is
// replaced by an error carrying its id.
class AnswerBody {
 public:
  AnswerBody(bool stream, bool batch) : stream_(stream), batch_(batch) {}

  bool full() const { return bytes_ >= kMcpAnswerBytes; }

  // A refusal of a request past the bounds is small and always goes in.
  void add(const OrderedJson& reply, bool refusal = false) {
    std::string text = core::json::compact(reply);
    if (!refusal && bytes_ + text.size() > kMcpAnswerBytes) {
      text = core::json::compact(error(reply.contains("id") ? Json(reply["id"]) : Json(), kInternalError,
                                       "answer larger than " + std::to_string(kMcpAnswerBytes >> 20) +
                                           " MiB: ask for less in one call or one batch"));
      bytes_ = kMcpAnswerBytes;  // what comes after is refused too
    } else {
      bytes_ += text.size();
    }
    // The reply framed as the body holds it; the first one becomes the body
    // rather than being copied into it.
    if (stream_) {
      text.insert(0, "event: message\ndata: ");
      text += "\n\n";
    } else {
      text.insert(0, body_.empty() ? (batch_ ? "[" : "") : ",");
    }
    if (body_.empty()) body_ = std::move(text);
    else body_ += text;
    ++count_;
  }

  Response response(int status) && {
    if (count_ == 0) return Response::empty(202);
    if (stream_) {
      Response out;
      out.status = status;
      out.headers.add("content-type", "text/event-stream");
      out.headers.add("cache-control", "no-cache");
      out.body = std::move(body_);
      return out;
    }
    if (batch_) body_ += "]";
    return Response::json(status, std::move(body_));
  }

 private:
  bool stream_, batch_;
  std::string body_;
  std::size_t bytes_ = 0, count_ = 0;
};

Response answer(const Endpoint& e, const Request& req, const Result<Json>& parsed) {
  const bool stream = wants_stream(req);
  if (!parsed) {
    AnswerBody body(stream, false);
    body.add(error(nullptr, kParseError, "Parse error: " + parsed.error().message()));
    return std::move(body).response(400);
  }
  const Json& j = *parsed;
  if (!j.is_array()) {
    AnswerBody body(stream, false);
    auto r = answer_one(e, j);
    const bool invalid = r && r->contains("error") && (*r)["error"]["code"] == kInvalidRequest;
    if (r) body.add(*r);
    return std::move(body).response(invalid ? 400 : 200);
  }
  if (j.empty()) {
    AnswerBody body(stream, false);
    body.add(error(nullptr, kInvalidRequest, "Invalid Request"));
    return std::move(body).response(400);
  }
  AnswerBody body(stream, true);
  std::size_t seen = 0;
  for (const auto& item : j) {
    // Past the bounds a request is answered without being run.
    const bool over = ++seen > kMcpBatchMessages;
    if (over || body.full()) {
      if (!is_client_response(item) && item.is_object() && item.contains("id"))
        body.add(error(item["id"], kInvalidRequest,
                       over ? "a batch takes at most " + std::to_string(kMcpBatchMessages) + " messages"
                            : "the batch's answer reached " + std::to_string(kMcpAnswerBytes >> 20) + " MiB"),
                 true);
      continue;
    }
    if (auto r = answer_one(e, item)) body.add(*r);
  }
  return std::move(body).response(200);
}

bool calls_a_tool(const Result<Json>& parsed) {
  if (!parsed) return false;
  auto is_call = [](const Json& j) { return j.is_object() && j.value("method", Json()) == "tools/call"; };
  if (!parsed->is_array()) return is_call(*parsed);
  return std::any_of(parsed->begin(), parsed->end(), is_call);
}

Result<Json> parse(const std::string& body) {
  auto node = core::json::parse_strict(body);
  if (!node) return std::unexpected(node.error());
  return core::json::to_json(*node);
}

}  // namespace

void add_mcp_routes(core::net::RouteSet& routes, Workers& workers, McpServerInfo info, std::vector<McpTool> tools) {
  auto endpoint = std::make_shared<const Endpoint>(Endpoint{std::move(info), std::move(tools)});
  core::net::Handler handler = [endpoint, &workers](Request req, Responder respond) {
    auto parsed = std::make_shared<Result<Json>>(parse(req.body));
    // Tools block (a query, a clone): they run off the I/O threads; the
    // rest is answered at once.
    if (!calls_a_tool(*parsed)) return respond(answer(*endpoint, req, *parsed));
    workers.post([endpoint, req = std::move(req), parsed, respond] {
      Response out = answer(*endpoint, req, *parsed);
      const bool large = out.body.size() > kLargeAnswer;
      respond(std::move(out));
      // The copies a large answer went through are free now: hand them back
      // to the system, or the heap keeps its high-water mark for good.
      if (large) ::malloc_trim(0);
    });
  };
  routes.route_async("POST", "/mcp/", handler);
  routes.route_async("POST", "/mcp", handler);
}

}  // namespace core::companion
