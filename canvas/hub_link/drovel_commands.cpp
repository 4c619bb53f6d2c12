#include "canvas/hub_link/hub_commands.hpp"
#include "core/net/percent.hpp"

namespace tessaly::hub {
namespace {

using core::json::Json;
using core::net::percent_encode;

void get(const HubState& state, std::string path, Reply reply) {
  with_hub(state, std::move(reply),
           [&](const HubClient& c, HubClient::JsonDone done) { c.raw_get(path, std::move(done)); });
}

}  // namespace

void hub_submit_goal(const HubState& state, std::string goal, std::optional<std::string> spec_id,
                     std::optional<Json> payload, Reply reply) {
  with_hub(state, std::move(reply), [&](const HubClient& c, HubClient::JsonDone done) {
    Json body = {{"goal", goal},
                 {"spec_id", spec_id ? Json(*spec_id) : Json(nullptr)},
                 {"payload", payload ? *payload : Json(nullptr)}};
    c.raw_post("/drovel/goals", std::move(body), std::move(done));
  });
}

void hub_get_drovel_tasks(const HubState& state, std::optional<std::string> status, Reply reply) {
  get(state, "/drovel/tasks" + (status ? "?status=" + percent_encode(*status) : std::string()), std::move(reply));
}

// Twice the hub's own window, so a worker between two heartbeats still shows.
void hub_get_drovel_workers(const HubState& state, bool all, Reply reply) {
  get(state, all ? "/drovel/workers?all=true" : "/drovel/workers?ttl_secs=120", std::move(reply));
}

void hub_drovel_vms_list(const HubState& state, Reply reply) { get(state, "/drovel/vms", std::move(reply)); }

void hub_drovel_vm_spawn(const HubState& state, std::string role, Reply reply) {
  with_hub(state, std::move(reply), [&](const HubClient& c, HubClient::JsonDone done) {
    c.raw_post("/drovel/vms", Json{{"role", role}}, std::move(done));
  });
}

void hub_drovel_vm_kill(const HubState& state, std::string vm_id, Reply reply) {
  with_hub(state, std::move(reply), [&](const HubClient& c, HubClient::JsonDone done) {
    c.raw_delete("/drovel/vms/" + percent_encode(vm_id), std::move(done));
  });
}

void gitea_get_repos(const HubState& state, Reply reply) { get(state, "/gitea/repos", std::move(reply)); }

void gitea_get_config(const HubState& state, Reply reply) { get(state, "/gitea/config", std::move(reply)); }

void gitea_get_issues(const HubState& state, std::string owner, std::string repo, Reply reply) {
  get(state, "/gitea/issues?owner=" + percent_encode(owner) + "&repo=" + percent_encode(repo), std::move(reply));
}

}  // namespace tessaly::hub
