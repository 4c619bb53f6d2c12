/*
 * Answers the interface's commands on the hub link by copying the client out of the shared slot
 * and working on that copy, so the slot's lock is not held while a request runs. The handlers
 * capture the slot and the context as shared pointers and so stay valid after the state they were
 * registered with is gone. A reimport builds the new client completely before it touches the slot.
 */
#include "vault/hub_link/hub_commands.hpp"

#include "core/base/utf8.hpp"
#include "vault/hub_link/hub_config.hpp"

namespace lockmere::commands {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::shell::Args;
using core::shell::CommandResult;
using core::shell::Reply;

OrderedJson health(bool online, OrderedJson error) {
  OrderedJson answer;
  answer["online"] = online;
  answer["error"] = std::move(error);
  return answer;
}

}  // namespace

OrderedJson hub_get_status(const hub::HubSlot& slot) {
  auto client = slot.get();
  OrderedJson status;
  status["configured"] = client.has_value();
  status["token_preview"] = client ? client->token_preview() : "";
  status["cert_path"] = client ? core::utf8_lossy(hub::hub_cert_copy_path().string()) : "";
  status["api_url"] = client ? client->base_url() : "";
  return status;
}

void hub_check_health(const hub::HubSlot& slot, std::function<void(OrderedJson)> done) {
  // A copy, so that a slow hub never holds up the posts that need the slot.
  auto client = slot.get();
  if (!client) return done(health(false, "Pellmoor not configured"));
  client->check_health([done = std::move(done)](core::Status checked) {
    // A hub that answers outside 2xx counts as offline too, with its status line as the reason.
    done(checked ? health(true, nullptr) : health(false, checked.error().message()));
  });
}

core::Result<std::string> hub_reimport_config(hub::HubSlot& slot, std::shared_ptr<const hub::HubContext> context) {
  auto client = hub::HubClient::connect(std::move(context));
  if (!client)
    return core::fail("Failed to connect to Pellmoor \xE2\x80\x94 check that client_config.json exists and is valid");
  // Read while `client` still holds its value: the move into the slot below leaves it moved-from.
  std::string preview = client->token_preview();
  // Only starts the registration; the preview is answered without waiting for its outcome.
  client->register_with_hub();
  slot.replace(std::move(*client));
  return preview;
}

core::Status register_hub_link_commands(core::shell::CommandRegistry& registry, const HubLinkState& state) {
  using core::shell::RunOn;
  auto slot = state.slot;
  auto context = state.context;
  // The first add that fails ends the registration here, and commands added before it are not
  // taken back.
  if (auto added = registry.add("hub_get_status", RunOn::task,
                                [slot](const Args&) -> CommandResult { return hub_get_status(*slot); });
      !added)
    return added;
  // Holds no task while the hub takes its time to answer.
  if (auto added = registry.add_async(
          "hub_check_health", RunOn::task,
          [slot](const Args&, Reply reply) {
            hub_check_health(*slot, [reply](OrderedJson answer) { reply(std::move(answer)); });
          });
      !added)
    return added;
  return registry.add("hub_reimport_config", RunOn::task, [slot, context](const Args&) -> CommandResult {
    auto preview = hub_reimport_config(*slot, context);
    if (!preview) return std::unexpected(preview.error().message());
    return Json(std::move(*preview));
  });
}

}  // namespace lockmere::commands
