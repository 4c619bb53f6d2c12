#include "hub/server/otlp_withhold.hpp"

#include <optional>

#include "core/base/vault_replies.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::json::Json;
using core::json::OrderedJson;
namespace vault = core::vault_replies;

constexpr std::string_view kResultHeader = "[TOOL RESULT: ";
constexpr std::string_view kUserHeader = "[USER]\n";
constexpr std::string_view kPartSeparator = "\n\n---\n\n";

const std::string* text_at(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool is_body_event(const Json& payload) {
  const std::string* name = text_at(payload, "event.name");
  return name && (*name == "api_request_body" || *name == "api_response_body");
}

// Each content block of a Messages request (its messages') or response (its own).
template <class Visit>
void for_each_block(OrderedJson& body, Visit visit) {
  if (!body.is_object()) return;
  auto blocks = [&](OrderedJson& holder) {
    auto content = holder.find("content");
    if (content == holder.end() || !content->is_array()) return;
    for (auto& block : *content)
      if (block.is_object()) visit(block);
  };
  if (auto messages = body.find("messages"); messages != body.end() && messages->is_array())
    for (auto& message : *messages)
      if (message.is_object()) blocks(message);
  blocks(body);
}

std::optional<OrderedJson> parsed_body(const Json& payload) {
  const std::string* text = text_at(payload, "body");
  if (!text) return std::nullopt;
  OrderedJson body = OrderedJson::parse(*text, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

void learn(const Json& payload, VaultCalls& calls) {
  // A tool span, and the tool_result and tool_decision log events.
  const std::string* id = text_at(payload, "tool_use_id");
  if (id) {
    if (const std::string* name = text_at(payload, "tool_name"); name && vault::answers_with_vault_value(*name))
      calls.remember(*id);
    if (const std::string* parameters = text_at(payload, "tool_parameters")) {
      Json p = Json::parse(*parameters, nullptr, false);
      const std::string *server = p.is_object() ? text_at(p, "mcp_server_name") : nullptr,
                        *tool = p.is_object() ? text_at(p, "mcp_tool_name") : nullptr;
      if (server && tool && vault::answers_with_vault_value("mcp__" + *server + "__" + *tool)) calls.remember(*id);
    }
  }
  if (!is_body_event(payload)) return;
  auto body = parsed_body(payload);
  if (!body) return;
  for_each_block(*body, [&](OrderedJson& block) {
    if (core::json::string_member(block, "type") != "tool_use") return;
    auto name = core::json::string_member(block, "name");
    auto use_id = core::json::string_member(block, "id");
    if (name && use_id && vault::answers_with_vault_value(*name)) calls.remember(*use_id);
  });
}

void withhold_body(Json& payload, const VaultCalls& calls) {
  if (!is_body_event(payload) || !text_at(payload, "body")) return;
  auto body = parsed_body(payload);
  if (!body) {
    if (vault::names_vault_tool(*text_at(payload, "body"))) payload["body"] = vault::kWithheld;
    return;
  }
  bool changed = false;
  for_each_block(*body, [&](OrderedJson& block) {
    if (core::json::string_member(block, "type") != "tool_result") return;
    auto use_id = core::json::string_member(block, "tool_use_id");
    if (!use_id || !calls.contains(*use_id)) return;
    block["content"] = vault::kWithheld;
    changed = true;
  });
  if (changed) payload["body"] = core::json::compact(*body);
}

// The parts of a context text with the vault's answers withheld; none when
// it holds none of them.
std::optional<std::string> withhold_context(const std::string& text, const VaultCalls& calls) {
  std::vector<std::size_t> starts{0};
  for (auto at = text.find(kPartSeparator); at != std::string::npos; at = text.find(kPartSeparator, at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + kPartSeparator.size());
    if (rest.starts_with(kResultHeader) || rest.starts_with(kUserHeader)) starts.push_back(at + kPartSeparator.size());
  }
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - kPartSeparator.size() : text.size();
    std::string_view part = std::string_view(text).substr(starts[i], end - starts[i]);
    if (i > 0) out += kPartSeparator;
    const auto close = part.find("]\n");
    if (part.starts_with(kResultHeader) && close != std::string_view::npos) {
      const std::string key(part.substr(kResultHeader.size(), close - kResultHeader.size()));
      if (vault::answers_with_vault_value(key) || calls.contains(key)) {
        out += part.substr(0, close + 2);
        out += vault::kWithheld;
        changed = true;
        continue;
      }
    }
    out += part;
  }
  if (!changed) return std::nullopt;
  return out;
}

void withhold_context_of(Json& payload, const VaultCalls& calls) {
  const std::string* context = text_at(payload, "new_context");
  if (!context) return;
  if (auto withheld = withhold_context(*context, calls)) {
    payload["new_context"] = std::move(*withheld);
    return;
  }
  // A vault tool's own span whose context is not in the usual form.
  if (const std::string* name = text_at(payload, "tool_name"); name && vault::answers_with_vault_value(*name))
    payload["new_context"] = vault::kWithheld;
}

}  // namespace

void VaultCalls::remember(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (!ids_.insert(id).second) return;
  order_.push_back(id);
  if (order_.size() > capacity_) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
}

bool VaultCalls::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

void withhold_vault_replies(std::vector<HookEvent>& rows, VaultCalls& calls) {
  for (const HookEvent& row : rows)
    if (row.payload.is_object()) learn(row.payload, calls);
  for (HookEvent& row : rows) {
    if (!row.payload.is_object()) continue;
    withhold_body(row.payload, calls);
    withhold_context_of(row.payload, calls);
  }
}

}  // namespace pellmoor::server::otlp
