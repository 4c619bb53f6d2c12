/*
 * Puts the vault's commands into the shell's registry, each as a name and a body with one common
 * signature. When a command is called, its handler first gets the application from the slot, then
 * the body decodes the arguments by key and passes typed values to the function that does the
 * work. That function is not reached if an argument fails to decode; the caller gets the first
 * such failure instead. The hub link's commands join the same registry last, through their own
 * function.
 */
#include "vault/app/commands.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/app/lifecycle_commands.hpp"
#include "vault/app/mcp_clients.hpp"
#include "vault/app/project_commands.hpp"
#include "vault/app/recovery_commands.hpp"
#include "vault/app/secret_commands.hpp"
#include "vault/hub_link/hub_commands.hpp"

namespace lockmere::app {
namespace {

using core::shell::Args;
using core::shell::Decoded;
using Body = std::function<CommandResult(const Args&, const VaultApp&)>;

// Bodies share one signature so that a single handler can wrap them all; those that need no
// arguments or no application ignore the parameter.
struct Entry {
  const char* name;
  Body body;
};

// In the order of SecretKind.
constexpr std::array<std::string_view, 6> kKinds = {"Password", "ApiKey", "SshKey", "Certificate", "EnvFile", "Generic"};
// add_secret_call casts the decoded variant straight to SecretKind, so a name's position here is
// its meaning: "ApiKey" stands at 1 and must be the enumerator of value 1. A new kind has to be
// added at the same place in both.
const core::shell::VariantSchema kKindSchema{"SecretKind", kKinds};

// The first argument, in reading order, that could not be decoded.
template <class... D>
std::optional<std::string> first_failure(const D&... decoded) {
  // The comma fold runs left to right and keeps a failure once it is set. With `id` decoded but
  // `ai` and `notes` both failed, the result goes from empty to the error of `ai` and stays there.
  // Callers therefore pass their values in the order they read them.
  std::optional<std::string> failure;
  ((failure = failure ? failure : decoded ? std::nullopt : std::optional<std::string>(decoded.error())), ...);
  return failure;
}

Decoded<std::string> text(const Args& a, std::string_view key) { return a.required<std::string>(key); }
// There are two layers: the outer one fails when the argument cannot be decoded, the inner one is
// empty when none was given. Hence `*icon` in the callers is still an optional.
Decoded<std::optional<std::string>> optional_text(const Args& a, std::string_view key) {
  return a.optional<std::string>(key);
}

// `then` is called before this returns, so the lambdas in entries() may capture `app` by
// reference.
CommandResult with_text(const Args& a, std::string_view key, const std::function<CommandResult(std::string)>& then) {
  auto value = text(a, key);
  if (!value) return std::unexpected(value.error());
  return then(std::move(*value));
}

// Both texts are read before either is judged, and if both fail the error of `k1` is the one
// returned. `then` receives them in the order of the keys; as both are strings, the compiler would
// not notice a swap.
CommandResult with_two_texts(const Args& a, std::string_view k1, std::string_view k2,
                             const std::function<CommandResult(std::string, std::string)>& then) {
  auto v1 = text(a, k1);
  auto v2 = text(a, k2);
  if (auto failed = first_failure(v1, v2)) return std::unexpected(*failed);
  return then(std::move(*v1), std::move(*v2));
}

// Reads all ten arguments first and judges them together, so the error returned depends on reading
// order alone. A new argument needs a place in the first_failure call as well, or its failure
// would go unnoticed until it is dereferenced.
CommandResult add_secret_call(const Args& a, const VaultApp& app) {
  auto name = text(a, "name");
  auto kind = a.required_variant("kind", kKindSchema);
  auto fields = a.required<FieldMap>("fields");
  auto tags = a.required<std::vector<std::string>>("tags");
  auto ai = a.required<bool>("aiAccessible");
  auto notes = text(a, "notes");
  auto expires = a.optional<std::int64_t>("expiresAt");
  auto icon = optional_text(a, "icon");
  auto project = optional_text(a, "projectId");
  auto origin = optional_text(a, "origin");
  if (auto failed = first_failure(name, kind, fields, tags, ai, notes, expires, icon, project, origin))
    return std::unexpected(*failed);
  // The values are dereferenced only past the check above, since a failed Decoded holds none.
  // `expires_at`, `icon` and `project_id` may still be empty optionals here.
  NewSecret secret{.name = std::move(*name),
                   .kind = static_cast<SecretKind>(*kind),
                   .fields = std::move(*fields),
                   .tags = std::move(*tags),
                   .ai_accessible = *ai,
                   .notes = std::move(*notes),
                   .expires_at = *expires,
                   .icon = std::move(*icon),
                   .project_id = std::move(*project)};
  // `origin` travels beside the secret rather than in it, and is empty when the caller gave none.
  return add_secret(app, std::move(secret), *origin);
}

// Only `id` is required. An argument left out reaches update_secret as an empty optional, distinct
// from an empty text or an empty list of tags.
CommandResult update_secret_call(const Args& a, const VaultApp& app) {
  auto id = text(a, "id");
  auto ai = a.optional<bool>("aiAccessible");
  auto tags = a.optional<std::vector<std::string>>("tags");
  auto notes = optional_text(a, "notes");
  auto icon = optional_text(a, "icon");
  auto origin = optional_text(a, "origin");
  if (auto failed = first_failure(id, ai, tags, notes, icon, origin)) return std::unexpected(*failed);
  // The braces fill the struct by position. `notes`, `icon` and `origin` have the same type, so
  // exchanging two of them would still compile and store each under the other's member.
  return update_secret(app, *id, {*ai, std::move(*tags), std::move(*notes), std::move(*icon), std::move(*origin)});
}

// Unlike the call above, the map is required: a request without `fields` is refused before
// update_secret_fields is reached.
CommandResult update_secret_fields_call(const Args& a, const VaultApp& app) {
  auto id = text(a, "id");
  auto fields = a.required<FieldMap>("fields");
  if (auto failed = first_failure(id, fields)) return std::unexpected(*failed);
  return update_secret_fields(app, *id, std::move(*fields));
}

// A project may come without a path, but a missing name or color is refused.
CommandResult add_project_call(const Args& a, const VaultApp& app) {
  auto name = text(a, "name");
  auto path = optional_text(a, "path");
  auto color = text(a, "color");
  if (auto failed = first_failure(name, path, color)) return std::unexpected(*failed);
  return add_project(app, std::move(*name), std::move(*path), std::move(*color));
}

CommandResult update_project_call(const Args& a, const VaultApp& app) {
  auto id = text(a, "id");
  auto name = optional_text(a, "name");
  auto path = optional_text(a, "path");
  auto color = optional_text(a, "color");
  if (auto failed = first_failure(id, name, path, color)) return std::unexpected(*failed);
  // Filled by position from three optionals of one type: name, path, color, in that order.
  return update_project(app, *id, {std::move(*name), std::move(*path), std::move(*color)});
}

// A missing `projectId` is no failure: the empty optional is passed on, and only a value that
// cannot be decoded ends the call here.
CommandResult list_secrets_for_project_call(const Args& a, const VaultApp& app) {
  auto project = optional_text(a, "projectId");
  if (!project) return std::unexpected(project.error());
  return list_secrets_for_project(app, *project);
}

// `limit` may be left out; the number, or its absence, is handed on as it came.
CommandResult list_audit_log_call(const Args& a, const VaultApp& app) {
  auto limit = a.optional<std::int64_t>("limit");
  if (!limit) return std::unexpected(limit.error());
  return list_audit_log(app, *limit);
}

// Returned by value so that register_commands can move the bodies out. A command whose arguments
// are one or two required texts is written in place; the other shapes have a function above.
std::vector<Entry> entries() {
  using A = const Args&;
  using V = const VaultApp&;
  return {
      {"is_vault_initialized", [](A, V app) { return is_vault_initialized(app); }},
      {"unlock_vault", [](A a, V app) { return with_text(a, "password", [&](std::string p) { return unlock_vault(app, p); }); }},
      {"lock_vault", [](A, V app) { return lock_vault(app); }},
      {"vault_status", [](A, V app) { return vault_status(app); }},
      {"list_secrets", [](A, V app) { return list_secrets(app); }},
      {"get_secret_fields",
       [](A a, V app) { return with_text(a, "name", [&](std::string n) { return get_secret_fields(app, n); }); }},
      {"add_secret", add_secret_call},
      {"update_secret", update_secret_call},
      {"update_secret_fields", update_secret_fields_call},
      {"rename_secret",
       [](A a, V app) {
         // The argument is called `newName`, not `name` as in add_secret; these keys must match
         // what the caller sends.
         return with_two_texts(a, "id", "newName",
                               [&](std::string id, std::string name) { return rename_secret(app, id, std::move(name)); });
       }},
      {"delete_secret", [](A a, V app) { return with_text(a, "id", [&](std::string id) { return delete_secret(app, id); }); }},
      {"list_projects", [](A, V app) { return list_projects(app); }},
      {"add_project", add_project_call},
      {"update_project", update_project_call},
      {"delete_project",
       [](A a, V app) { return with_text(a, "id", [&](std::string id) { return delete_project(app, id); }); }},
      {"assign_secret",
       [](A a, V app) {
         // Secret first, then project, in the keys, the lambda and the call alike; unassign_secret
         // below keeps the same order.
         return with_two_texts(a, "secretId", "projectId",
                               [&](std::string s, std::string p) { return assign_secret(app, s, p); });
       }},
      {"unassign_secret",
       [](A a, V app) {
         return with_two_texts(a, "secretId", "projectId",
                               [&](std::string s, std::string p) { return unassign_secret(app, s, p); });
       }},
      {"get_projects_for_secret",
       [](A a, V app) { return with_text(a, "secretId", [&](std::string s) { return get_projects_for_secret(app, s); }); }},
      {"list_secrets_for_project", list_secrets_for_project_call},
      {"list_all_assignments", [](A, V app) { return list_all_assignments(app); }},
      {"list_audit_log", list_audit_log_call},
      {"generate_recovery_phrase", [](A, V) { return generate_recovery_phrase(); }},
      {"save_recovery",
       [](A a, V app) {
         // The password comes first, so if neither text can be decoded the error is about the
         // password.
         return with_two_texts(a, "password", "phrase",
                               [&](std::string pw, std::string phrase) { return save_recovery(app, pw, phrase); });
       }},
      {"restore_from_phrase",
       [](A a, V app) { return with_text(a, "phrase", [&](std::string p) { return restore_from_phrase(app, p); }); }},
      {"get_vault_path", [](A, V app) { return get_vault_path(app); }},
      {"set_vault_location",
       [](A a, V app) { return with_text(a, "path", [&](std::string p) { return set_vault_location(app, p); }); }},
      {"check_vault_at", [](A a, V) { return with_text(a, "path", [](std::string p) { return check_vault_at(p); }); }},
      // The MCP clients' files: none of these touches the vault.
      {"detect_mcp_clients", [](A, V) { return detect_mcp_clients(); }},
      {"configure_mcp_client", [](A a, V) { return with_text(a, "clientId", configure_mcp_client); }},
      {"remove_mcp_client", [](A a, V) { return with_text(a, "clientId", remove_mcp_client); }},
      {"get_mcp_snippet", [](A, V) { return get_mcp_snippet(); }},
  };
}

}  // namespace

// Stops at the first command the registry does not accept and returns that error; the commands
// added before it are not taken out again here.
core::Status register_commands(core::shell::CommandRegistry& registry, std::shared_ptr<const AppSlot> slot,
                               const HubLinkState& hub_link) {
  // The temporary vector lives until the loop ends, and the non-const reference allows each body
  // to be moved out of it.
  for (auto& entry : entries()) {
    // Every handler holds its own share of the slot, which keeps the slot alive as long as any
    // handler exists.
    auto handler = [slot, body = std::move(entry.body)](const Args& args) -> CommandResult {
      // Asked at each call and not at registration, so commands can be registered before the
      // application is there. A null answer refuses every command in the table, even those that
      // ignore the application, such as generate_recovery_phrase.
      auto app = slot->wait();
      if (!app) return std::unexpected("The vault could not be opened");
      return body(args, *app);
    };
    if (auto added = registry.add(entry.name, core::shell::RunOn::task, std::move(handler)); !added) return added;
  }
  // Reached only when the whole table was accepted; its status becomes the status of the
  // registration.
  return commands::register_hub_link_commands(registry, hub_link);
}

}  // namespace lockmere::app
