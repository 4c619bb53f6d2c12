/*
 * Rewrites event payloads in place, in two passes over a batch. The first parses each raw body
 * once and collects the ids of calls to vault tools; the second uses those ids, and tool names, to
 * replace answers and written values. Learning ends for the whole batch before any rewriting
 * starts, so an answer may stand in an earlier row than the one naming its call. The id store
 * outlives the batch and locks itself, so ids from earlier batches match too.
 */
#include "hub/server/otlp_withhold.hpp"

#include <optional>

#include "core/base/vault_replies.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::json::Json;
using core::json::OrderedJson;
namespace vault = core::vault_replies;

constexpr std::string_view kResultHeader = "[TOOL RESULT: ";
constexpr std::string_view kInputHeader = "[TOOL INPUT: ";
constexpr std::string_view kUserHeader = "[USER]\n";
constexpr std::string_view kPartSeparator = "\n\n---\n\n";

// Returns a pointer into the object, or null for a missing or non-string member. It must not be
// used after that member is overwritten.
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
    // Content given as a plain string has no blocks and is passed over. Blocks are visited by
    // reference, so a visitor's edits land in the body itself.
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

// A raw Messages body as read, once for both passes: none for another row
// or a body that does not parse.
std::optional<OrderedJson> parsed_body(const Json& payload) {
  const std::string* text = is_body_event(payload) ? text_at(payload, "body") : nullptr;
  if (!text) return std::nullopt;
  // With exceptions turned off, bad syntax comes back as a discarded value. The ordered type keeps
  // the members in their order when the body is written out again.
  OrderedJson body = OrderedJson::parse(*text, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

// Gathers ids from two independent sources, the row's own attributes and the tool_use blocks of
// its body. The same id may turn up in both, which the store tolerates.
void learn(const Json& payload, std::optional<OrderedJson>& body, VaultCalls& calls) {
  // A tool span, and the tool_result and tool_decision log events.
  const std::string* id = text_at(payload, "tool_use_id");
  if (id) {
    if (const std::string* name = text_at(payload, "tool_name"); name && vault::answers_with_vault_value(*name))
      calls.remember(*id);
    // This attribute is JSON held as text. The full tool name is rebuilt from its two parts:
    // server "files" and tool "read" give "mcp__files__read".
    if (const std::string* parameters = text_at(payload, "tool_parameters")) {
      Json p = Json::parse(*parameters, nullptr, false);
      const std::string *server = p.is_object() ? text_at(p, "mcp_server_name") : nullptr,
                        *tool = p.is_object() ? text_at(p, "mcp_tool_name") : nullptr;
      if (server && tool && vault::answers_with_vault_value("mcp__" + *server + "__" + *tool)) calls.remember(*id);
    }
  }
  if (!body) return;
  for_each_block(*body, [&](OrderedJson& block) {
    if (core::json::string_member(block, "type") != "tool_use") return;
    auto name = core::json::string_member(block, "name");
    auto use_id = core::json::string_member(block, "id");
    if (name && use_id && vault::answers_with_vault_value(*name)) calls.remember(*use_id);
  });
}

// The results of the vault's calls, and the values its writing calls hand it.
void withhold_body(Json& payload, std::optional<OrderedJson>& body, const VaultCalls& calls) {
  if (!is_body_event(payload) || !text_at(payload, "body")) return;
  // The check above has ruled out other rows, so no parsed body here means that the text did not
  // parse.
  if (!body) {
    if (vault::names_vault_tool(*text_at(payload, "body"))) payload["body"] = vault::kWithheld;
    return;
  }
  bool changed = false;
  for_each_block(*body, [&](OrderedJson& block) {
    const auto type = core::json::string_member(block, "type");
    if (type == "tool_use") {
      auto name = core::json::string_member(block, "name");
      auto input = block.find("input");
      // The call must stand left of the "or": the other way round, one changed block would
      // short-circuit it and leave the values of later blocks in place.
      if (name && input != block.end()) changed = vault::withhold_written_values(*name, *input) || changed;
      return;
    }
    if (type != "tool_result") return;
    auto use_id = core::json::string_member(block, "tool_use_id");
    if (!use_id || !calls.contains(*use_id)) return;
    // The content goes as a whole, be it a string or a list of blocks, while the block keeps its
    // type and id.
    block["content"] = vault::kWithheld;
    changed = true;
  });
  // Written back only after a change, so an untouched body keeps its exact original text.
  if (changed) payload["body"] = core::json::compact(*body);
}

// A writing call's span: "[TOOL INPUT: <tool name>]\n<input>" with the values
// withheld; an input that does not parse keeps its header alone.
void withhold_tool_input(Json& payload) {
  const std::string* name = text_at(payload, "tool_name");
  const std::string* input = text_at(payload, "tool_input");
  if (!name || !input || !vault::writes_vault_value(*name)) return;
  // A view into the payload's own string; the header and the parsed input are copies, made before
  // that string is replaced.
  std::string_view text = *input;
  std::string head;
  // For "[TOOL INPUT: x]\n{}" the bracket closes at 14, so the first 16 characters become the head
  // and "{}" is left to parse. Without the header, the head stays empty and the whole text is
  // parsed.
  if (const auto close = text.find("]\n"); text.starts_with(kInputHeader) && close != std::string_view::npos) {
    head = text.substr(0, close + 2);
    text.remove_prefix(close + 2);
  }
  OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    payload["tool_input"] = head + std::string(vault::kWithheld);
  } else if (vault::withhold_written_values(*name, parsed)) {
    payload["tool_input"] = head + core::json::compact(parsed);
  }
}

// The parts of a context text with the vault's answers withheld; none when
// it holds none of them.
std::optional<std::string> withhold_context(const std::string& text, const VaultCalls& calls) {
  std::vector<std::size_t> starts{0};
  for (auto at = text.find(kPartSeparator); at != std::string::npos; at = text.find(kPartSeparator, at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + kPartSeparator.size());
    // A separator starts a new part only if a known header follows. One that merely occurs inside
    // an answer must not split it, or the tail would be copied out as a part of its own.
    if (rest.starts_with(kResultHeader) || rest.starts_with(kUserHeader)) starts.push_back(at + kPartSeparator.size());
  }
  std::string out;
  bool changed = false;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // A part ends before the 7-character separator: if the next part starts at 17, this one ends
    // at 10.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - kPartSeparator.size() : text.size();
    std::string_view part = std::string_view(text).substr(starts[i], end - starts[i]);
    if (i > 0) out += kPartSeparator;
    const auto close = part.find("]\n");
    if (part.starts_with(kResultHeader) && close != std::string_view::npos) {
      // The key may be a tool name, as in a tool's own span, or a tool_use id, as in a later model
      // request, so both are tried.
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
  // Nothing returned tells the caller that no part matched, which lets it fall back on the tool
  // name.
  if (!changed) return std::nullopt;
  return out;
}

void withhold_context_of(Json& payload, const VaultCalls& calls) {
  const std::string* context = text_at(payload, "new_context");
  if (!context) return;
  // Replacing single parts is preferred because it keeps the rest of the context; the fallback
  // below replaces all of it.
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
  // A known id returns before the queue is touched, so the set and the queue hold the same ids,
  // once each. A repeat does not renew an id's place.
  if (!ids_.insert(id).second) return;
  order_.push_back(id);
  if (order_.size() > capacity_) {
    // The oldest id goes first: with a capacity of 2, remembering a, b and c drops a. It is erased
    // from the set while the queue's front still holds it.
    ids_.erase(order_.front());
    order_.pop_front();
  }
}

bool VaultCalls::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

// Learns from a single row; its parsed body is dropped afterwards.
void learn_vault_calls(const Json& payload, VaultCalls& calls) {
  if (!payload.is_object()) return;
  std::optional<OrderedJson> body = parsed_body(payload);
  learn(payload, body, calls);
}

void withhold_vault_replies(std::vector<HookEvent>& rows, VaultCalls& calls) {
  // One slot per row, matched by index, so the rows must keep their order between the passes. A
  // slot stays empty for a row without a readable raw body.
  std::vector<std::optional<OrderedJson>> bodies(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].payload.is_object()) continue;
    bodies[i] = parsed_body(rows[i].payload);
    learn(rows[i].payload, bodies[i], calls);
  }
  // Starts only once every row has been learned from; merging the loops would miss answers that
  // precede their call.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Json& payload = rows[i].payload;
    if (!payload.is_object()) continue;
    withhold_body(payload, bodies[i], calls);
    withhold_context_of(payload, calls);
    withhold_tool_input(payload);
  }
}

}  // namespace pellmoor::server::otlp
