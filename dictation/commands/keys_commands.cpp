/*
 * Gives the page access to API keys held in a secret store, one key per service name. The handlers
 * share ownership of the store and keep no key themselves, so each call goes to the store again.
 * Arguments are checked first, and a missing one ends the call before the store is used.
 */
#include "dictation/commands/keys_commands.hpp"

#include "core/shell/command_answer.hpp"
#include "dictation/keys.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> keys_commands(std::shared_ptr<core::os::SecretStore> store) {
  using core::shell::Args;
  using core::shell::CommandResult;
  using core::shell::RunOn;
  return {
      {"get_api_key", RunOn::main_thread,
       [store](const Args& args) -> CommandResult {
         auto service = args.required<std::string>("service");
         if (!service) return std::unexpected(service.error());
         auto key = load_key(*store, *service);
         // No key for the service is a normal answer, null, and not an error.
         if (!key) return nullptr;
         return *key;
       }},
      {"set_api_key", RunOn::main_thread,
       [store](const Args& args) -> CommandResult {
         auto service = args.required<std::string>("service");
         if (!service) return std::unexpected(service.error());
         // Checked after the service, so when both are missing the error is the service's.
         auto key = args.required<std::string>("key");
         if (!key) return std::unexpected(key.error());
         return core::shell::answer(store_key(*store, *service, *key));
       }},
      {"delete_api_key", RunOn::main_thread,
       [store](const Args& args) -> CommandResult {
         auto service = args.required<std::string>("service");
         if (!service) return std::unexpected(service.error());
         return core::shell::answer(delete_key(*store, *service));
       }},
      {"has_api_key", RunOn::main_thread,
       [store](const Args& args) -> CommandResult {
         auto service = args.required<std::string>("service");
         if (!service) return std::unexpected(service.error());
         // The key is loaded but only true or false is sent to the page.
         return load_key(*store, *service).has_value();
       }},
  };
}

}  // namespace murmelle
