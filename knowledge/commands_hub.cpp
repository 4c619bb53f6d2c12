// The hub panel's commands.

#include "knowledge/command_answer.hpp"
#include "knowledge/knowledge_commands.hpp"

namespace thinkrel {
namespace {

namespace hub = sidecar_kit::hub_link;

// Hub commands decode their arguments first, then hand them to the hub link, so a decoding error
// returns before any configuration is touched. Here the values come back in the order of the key
// list, and the indexes 0, 1 and 2 depend on it.
CommandResult save(const Profile& profile, const hub::Restart& restart, const Args& args) {
  auto values = args.required_strings({"host", "certPath", "token"});
  if (!values) return std::unexpected(values.error());
  return answer(hub::save_pellmoor_config(profile, restart, (*values)[0], (*values)[1], (*values)[2]));
}

}  // namespace

// The three configuration handlers each capture their own `restart`, while `profile` is held by
// reference.
std::vector<core::shell::CommandEntry> hub_commands(const Profile& profile, hub::Restart restart) {
  using core::shell::RunOn;
  return {
      {"check_pellmoor_health", RunOn::task,
       [&profile](const Args&) -> CommandResult { return hub::check_pellmoor_health(profile); }},
      {"get_hub_recent_events", RunOn::task,
       [&profile](const Args& args) -> CommandResult {
         // Two layers: the outer one carries a decoding error, the inner one is empty when no
         // limit was given and is passed on that way.
         auto limit = args.optional<std::uint32_t>("limit");
         if (!limit) return std::unexpected(limit.error());
         return answer(hub::get_hub_recent_events(profile, *limit));
       }},
      {"save_pellmoor_config", RunOn::task,
       [&profile, restart](const Args& args) { return save(profile, restart, args); }},
      {"clear_pellmoor_config", RunOn::task,
       [&profile, restart](const Args&) { return answer(hub::clear_pellmoor_config(profile, restart)); }},
      {"reimport_pellmoor_config", RunOn::task,
       [&profile, restart](const Args&) { return answer(hub::reimport_pellmoor_config(profile, restart)); }}};
}

}  // namespace thinkrel
