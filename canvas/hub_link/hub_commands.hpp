#pragma once
// The bodies of the interface's hub commands. Those that call the hub copy
// the client out of its slot, fail with "Pellmoor not configured" without
// one, and hand the hub's JSON answer on unchanged or the client's failure
// text (a refused status names its code and reason: "HTTP 404 Not Found for
// ..."). Each answers through its reply, on a client thread or at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "canvas/hub_link/hub_link.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::hub {

using core::shell::Reply;

// Runs `operation` on the current client with a completion that replies.
void with_hub(const HubState& state, Reply reply,
              const std::function<void(const HubClient&, HubClient::JsonDone)>& operation);

// Link commands. Errors are their texts: the certificate's, "No hub config
// found", "not configured", or the data directory's.
core::Status hub_configure(HubLinkShared& link, HubConfig config);
void hub_disconnect(HubLinkShared& link);
core::Status hub_reimport(HubLinkShared& link);
core::Result<std::string> hub_host(const HubState& state);
core::Result<std::string> hub_token_preview(const HubState& state);
core::Result<std::filesystem::path> hub_cert_path(const HubLinkShared& link);

// Event commands.
void hub_ping(const HubState& state, std::function<void(bool)> done);
void hub_health(const HubState& state, Reply reply);
void hub_get_recent(const HubState& state, std::optional<std::int64_t> limit, Reply reply);
void hub_get_by_source(const HubState& state, std::string source_app, std::optional<std::int64_t> limit, Reply reply);
void hub_get_filter_options(const HubState& state, Reply reply);
void hub_clear_events(const HubState& state, Reply reply);
// An answer of the interface's form ({"approved", "reason"}) without any of
// `response`, `permission` or `choice` also gets `permission` (the boolean
// `approved`, as the hub reads it) and, for a rejection with a reason,
// `response` "denied: <reason>", so that the hub stores the decision instead
// of an empty one.
void hub_hitl_respond(const HubState& state, std::int64_t event_id, core::json::Json response, Reply reply);
core::json::Json hitl_body(core::json::Json response);
// Answers null once the hub answered or the request failed.
void hub_post_event(const HubState& state, std::string hook_event_type, core::json::Json payload, Reply reply);

// Drovel and Gitea commands.
void hub_submit_goal(const HubState& state, std::string goal, std::optional<std::string> spec_id,
                     std::optional<core::json::Json> payload, Reply reply);
void hub_get_drovel_tasks(const HubState& state, std::optional<std::string> status, Reply reply);
void hub_get_drovel_workers(const HubState& state, bool all, Reply reply);
void hub_drovel_vms_list(const HubState& state, Reply reply);
void hub_drovel_vm_spawn(const HubState& state, std::string role, Reply reply);
void hub_drovel_vm_kill(const HubState& state, std::string vm_id, Reply reply);
void gitea_get_repos(const HubState& state, Reply reply);
void gitea_get_config(const HubState& state, Reply reply);
void gitea_get_issues(const HubState& state, std::string owner, std::string repo, Reply reply);

}  // namespace tessaly::hub
