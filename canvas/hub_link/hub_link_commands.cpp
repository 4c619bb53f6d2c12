/*
 * Binds the interface's command names to the functions that carry them out. Each body decodes its
 * arguments, replies with the first decoding error if there is one, and otherwise calls the
 * matching function. Results that come back directly are turned into a reply by answer(), while
 * commands that wait for the hub take the Reply along and answer later. Bodies that need only the
 * client slot are wrapped by on_hub; the others capture the shared part of the link themselves.
 */
#include "canvas/hub_link/hub_commands.hpp"
#include "core/base/utf8.hpp"

namespace tessaly::hub {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::Decoded;

// Replies with the first argument that did not decode; true when all did.
template <class... D>
bool decoded(const Reply& reply, const D&... values) {
  // The fold visits the values from left to right and stores an error only while none is held. If
  // `host` and `port` both fail, the reply carries the error of `host` alone, so one call never
  // gets two replies from here.
  std::optional<std::string> error;
  ((error || values ? void() : void(error = values.error())), ...);
  if (error) reply(std::unexpected(std::move(*error)));
  return !error;
}

void answer(const Reply& reply, const core::Status& done) {
  // Only the message text crosses to the interface, not the error object.
  if (!done) return reply(std::unexpected(done.error().message()));
  reply(Json(nullptr));
}

template <class T>
void answer(const Reply& reply, const core::Result<T>& value) {
  if (!value) return reply(std::unexpected(value.error().message()));
  // A path's bytes need not be valid UTF-8, as JSON text must be, so it is converted lossily
  // instead of being handed to Json directly.
  if constexpr (std::is_same_v<T, std::filesystem::path>)
    reply(Json(core::utf8_lossy(value->string())));
  else
    reply(Json(*value));
}

using Body = std::function<void(const Args&, Reply)>;

// A required value of any JSON type, null included.
Decoded<Json> any_value(const Args& args, const std::string& key) {
  // A key that is present is returned as it stands, so an explicit null counts as a value. Only an
  // absent key goes on to `required`, which supplies the error.
  if (auto it = args.object().find(key); it != args.object().end()) return *it;
  return args.required<Json>(key);
}

}  // namespace

core::Status register_hub_link_commands(core::shell::CommandRegistry& registry, const HubLink& link) {
  auto shared = link.shared();
  // The bodies hold the link's shared part, so its slots outlive every call.
  auto on_hub = [shared](auto body) {
    // Both captures are copies: the returned function owns its share of the link and passes the
    // slot by reference, which stays valid for the length of the call.
    return [shared, body](const Args& a, Reply r) { body(shared->hub, a, std::move(r)); };
  };
  const std::vector<std::pair<std::string, Body>> commands = {
      {"hub_configure",
       [shared](const Args& a, Reply r) {
         auto host = a.required<std::string>("host");
         auto port = a.required<std::uint16_t>("port");
         auto cert = a.required<std::string>("certPem");
         auto token = a.required<std::string>("token");
         // decoded() has already replied when it answers false, so a body must return without
         // touching the reply again. Dereferencing the values is allowed only after it answered
         // true.
         if (!decoded(r, host, port, cert, token)) return;
         // HubConfig is filled by position, token before certificate, although the arguments above
         // are read the other way round. Both are strings, so a swap would still compile.
         answer(r, hub_configure(*shared, HubConfig{*host, {*port}, *token, *cert}));
       }},
      {"hub_disconnect",
       [shared](const Args&, Reply r) {
         // The function returns nothing, so the null reply is made here; the interface gets its
         // answer even when there was no connection to drop.
         hub_disconnect(*shared);
         r(Json(nullptr));
       }},
      {"hub_reimport", [shared](const Args&, Reply r) { answer(r, hub_reimport(*shared)); }},
      {"hub_host", on_hub([](const HubState& s, const Args&, Reply r) { answer(r, hub_host(s)); })},
      {"hub_token_preview", on_hub([](const HubState& s, const Args&, Reply r) { answer(r, hub_token_preview(s)); })},
      {"hub_cert_path", [shared](const Args&, Reply r) { answer(r, hub_cert_path(*shared)); }},
      {"hub_ping", on_hub([](const HubState& s, const Args&, Reply r) { hub_ping(s, [r](bool up) { r(Json(up)); }); })},
      {"hub_health", on_hub([](const HubState& s, const Args&, Reply r) { hub_health(s, std::move(r)); })},
      {"hub_get_recent", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto limit = a.optional<std::int64_t>("limit");
         // `*limit` unwraps the decoding only. What is passed on is still an optional, so the hub
         // function can tell an omitted limit from a given one.
         if (decoded(r, limit)) hub_get_recent(s, *limit, std::move(r));
       })},
      {"hub_get_by_source", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto source = a.required<std::string>("sourceApp");
         auto limit = a.optional<std::int64_t>("limit");
         if (decoded(r, source, limit)) hub_get_by_source(s, *source, *limit, std::move(r));
       })},
      {"hub_get_filter_options",
       on_hub([](const HubState& s, const Args&, Reply r) { hub_get_filter_options(s, std::move(r)); })},
      {"hub_clear_events", on_hub([](const HubState& s, const Args&, Reply r) { hub_clear_events(s, std::move(r)); })},
      {"hub_hitl_respond", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto id = a.required<std::int64_t>("eventId");
         // any_value lets the response be an object, a string or null; its form is not checked
         // here.
         auto response = any_value(a, "response");
         if (decoded(r, id, response)) hub_hitl_respond(s, *id, *response, std::move(r));
       })},
      {"hub_post_event", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto type = a.required<std::string>("hookEventType");
         // As with the response above, a null payload is accepted, but a missing one is an error.
         auto payload = any_value(a, "payload");
         if (decoded(r, type, payload)) hub_post_event(s, *type, *payload, std::move(r));
       })},
      {"hub_submit_goal", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto goal = a.required<std::string>("goal");
         auto spec = a.optional<std::string>("specId");
         // Unlike in hub_post_event, the payload may be left out here, and the missing value is
         // passed on as an empty optional.
         auto payload = a.optional<Json>("payload");
         if (decoded(r, goal, spec, payload)) hub_submit_goal(s, *goal, *spec, *payload, std::move(r));
       })},
      {"hub_get_drovel_tasks", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto status = a.optional<std::string>("status");
         if (decoded(r, status)) hub_get_drovel_tasks(s, *status, std::move(r));
       })},
      {"hub_get_drovel_workers", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto all = a.optional<bool>("all");
         // Two layers again: the arrow goes through the decoding, and value_or turns an omitted
         // `all` into false.
         if (decoded(r, all)) hub_get_drovel_workers(s, all->value_or(false), std::move(r));
       })},
      {"hub_drovel_vms_list",
       on_hub([](const HubState& s, const Args&, Reply r) { hub_drovel_vms_list(s, std::move(r)); })},
      {"hub_drovel_vm_spawn", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto role = a.required<std::string>("role");
         if (decoded(r, role)) hub_drovel_vm_spawn(s, *role, std::move(r));
       })},
      {"hub_drovel_vm_kill", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto id = a.required<std::string>("vmId");
         if (decoded(r, id)) hub_drovel_vm_kill(s, *id, std::move(r));
       })},
      {"gitea_get_repos", on_hub([](const HubState& s, const Args&, Reply r) { gitea_get_repos(s, std::move(r)); })},
      {"gitea_get_config", on_hub([](const HubState& s, const Args&, Reply r) { gitea_get_config(s, std::move(r)); })},
      {"gitea_get_issues", on_hub([](const HubState& s, const Args& a, Reply r) {
         auto owner = a.required<std::string>("owner");
         auto repo = a.required<std::string>("repo");
         if (decoded(r, owner, repo)) gitea_get_issues(s, *owner, *repo, std::move(r));
       })},
  };
  // Stops at the first name the registry refuses and returns its error; the commands added before
  // it are not taken back here. The registry gets a body that shares ownership of the link's
  // slots, so they stay alive while it keeps that body.
  for (const auto& [name, body] : commands)
    if (auto added = registry.add_async(name, core::shell::RunOn::task, body); !added) return added;
  return {};
}

}  // namespace tessaly::hub
