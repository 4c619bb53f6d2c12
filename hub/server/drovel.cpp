/*
 * Turns task events into task rows, merges task payloads and posts a new task to its worker. An
 * event's name picks the status from a fixed table before the other fields are filled from its
 * payload. For a hand-over, the caller builds the address with dispatch_url and gives it to
 * dispatch_task, which leaves the answer to a callback. No state is kept between calls.
 */
#include "hub/server/drovel.hpp"

#include <array>
#include <utility>

#include "core/base/log.hpp"
#include "core/net/client.hpp"
#include "hub/server/hub_log.hpp"
#include "hub/server/route_support.hpp"

namespace pellmoor::server {
namespace {

using core::json::string_member;

}  // namespace

std::string_view task_status_for_event(std::string_view hook_event_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kStatuses{{
      {"task.created", "created"},
      {"task.claimed", "claimed"},
      {"task.progress", "in_progress"},
      {"task.complete", "complete"},
      {"task.approved", "approved"},
      {"task.rejected", "rejected"},
      {"task.merged", "merged"},
  }};
  for (const auto& [name, status] : kStatuses)
    if (name == hook_event_type) return status;
  return "unknown";
}

std::optional<DrovelTask> drovel_task_from_event(const HookEvent& event, std::int64_t timestamp) {
  if (!event.payload.is_object()) return std::nullopt;
  auto task_id = string_member(event.payload, "task_id");
  if (!task_id || task_id->empty()) return std::nullopt;
  DrovelTask task;
  task.task_id = std::move(*task_id);
  // An event name outside the table still yields a task: its status "unknown" replaces the stored
  // one on upsert.
  task.status = std::string(task_status_for_event(event.hook_event_type));
  // The store's upsert takes an empty role or title, or an absent vm_id or spec_id, as "keep the
  // stored value". The payload has no such rule and replaces the stored one.
  task.role = string_member(event.payload, "role").value_or("");
  task.title = string_member(event.payload, "title").value_or("");
  task.vm_id = string_member(event.payload, "vm_id");
  task.spec_id = string_member(event.payload, "spec_id");
  task.payload = event.payload;
  task.created_at = timestamp;
  task.updated_at = timestamp;
  return task;
}

Json merge_json(Json base, const Json& patch) {
  if (!base.is_object() || !patch.is_object()) return base;
  // Nested objects are not merged, and a null is stored, not taken as a removal:
  // {"a":{"x":1},"b":2} patched with {"a":{"y":3}} gives {"a":{"y":3},"b":2}.
  for (const auto& [key, value] : patch.items()) base[key] = value;
  return base;
}

std::string dispatch_url(const DrovelWorker& worker) {
  return "http://" + worker.host + ":" + std::to_string(worker.port.value_or(0)) + "/drovel/dispatch";
}

void dispatch_task(std::string url, const DrovelDispatch& dispatch, std::chrono::milliseconds limit) {
  const auto& log = hub_log();
  auto client = core::net::HttpClient::create();
  if (!client) {
    log.warn("[drovel] build dispatch client: {}", client.error().message());
    return;
  }
  auto request = routes::outgoing("POST", url, limit);
  request.header("Content-Type", "application/json");
  request.body = core::json::compact(to_ordered_json(dispatch));
  client->send_async(std::move(request), [&log, url, task_id = dispatch.task_id](core::Result<core::net::HttpResponse> sent) {
    if (sent)
      log.info("[drovel] dispatched {} \u2192 {} ({})", task_id, url, sent->status_line());
    else
      log.warn("[drovel] dispatch to {} failed: {}", url, sent.error().message());
  });
}

}  // namespace pellmoor::server
