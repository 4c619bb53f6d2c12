/*
 * Turns a parsed canvas request into an answer in two stages. The first looks only at the request
 * and rejects what cannot run; the second waits for the vault's lock and picks the command's
 * function by name. Those functions dereference their optional arguments without a test, so they
 * depend on the first stage having passed. The two stages list the command names separately and
 * must be kept in step.
 */
#include "vault/canvas_ipc/handle.hpp"

#include "core/net/runtime.hpp"
#include "vault/canvas_ipc/shown_forms.hpp"
#include "vault/vault/value_withholding.hpp"

namespace lockmere::canvas_ipc {
namespace {

using core::json::Json;

CanvasResponse vault_failure(const VaultError& e) { return CanvasResponse::failure(e.display()); }

// Does not fail: a locked vault, or a listing that goes wrong, is reported with a count of 0.
CanvasResponse status(VaultManager& vault) {
  std::size_t count = 0;
  if (vault.is_unlocked())
    if (auto all = vault.db().list_secrets()) count = all->size();
  return CanvasResponse::success(Json{{"locked", !vault.is_unlocked()}, {"secret_count", count}});
}

CanvasResponse list_all(VaultManager& vault) {
  if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
  auto all = vault.db().list_secrets();
  if (!all) return vault_failure(VaultError::database(all.error()));
  Json out = Json::array();
  for (const auto& s : *all) out.push_back(Json(to_json(s)));  // keys sorted, as replies are
  return CanvasResponse::success(std::move(out));
}

// Without a field name the reply lists the names only, though the same get_secret_fields call is
// made; with one it carries that single value.
CanvasResponse fields(const CanvasRequest& r, VaultManager& vault) {
  if (!vault.is_unlocked()) return vault_failure(VaultError::locked());
  auto fields = vault.get_secret_fields(*r.name, "canvas");
  if (!fields) return vault_failure(fields.error());
  if (!r.field) {
    Json names = Json::array();
    for (const auto& [name, value] : *fields) names.push_back(name);
    return CanvasResponse::success(Json{{"fields", std::move(names)}});
  }
  auto it = fields->find(*r.field);
  if (it == fields->end()) return CanvasResponse::failure("Field '" + *r.field + "' not found");
  return CanvasResponse::success(Json{{"value", it->second}});
}

CanvasResponse unlock(const CanvasRequest& r, VaultManager& vault) {
  if (auto opened = vault.unlock(*r.password); !opened) return vault_failure(opened.error());
  return CanvasResponse::success(Json{{"unlocked", true}});
}

// What a pane showed, with every value an agent may hold taken out in every
// form the pane can show it in, before the canvas sends it to the hub's
// audit store. It hands out no value and
// reads none out, so it leaves no audit entry.
CanvasResponse withhold(const CanvasRequest& r, VaultManager& vault) {
  auto values = vault.agent_values();
  if (!values) return vault_failure(values.error());
  // Gathered in a list of their own, because appending to the values while looping over them would
  // invalidate the loop's iterators.
  std::vector<std::string> others;
  for (const auto value : *values)
    for (auto& form : other_forms(value)) others.push_back(std::move(form));
  values->insert(values->end(), others.begin(), others.end());
  auto withheld = withhold_values(*r.text, *values, r.more.value_or(false));
  Json data{{"text", std::move(withheld.text)}};
  // The held key appears only when the request set more to true; an absent more counts as false
  // and gets the text alone.
  if (r.more.value_or(false)) data["held"] = withheld.held;
  return CanvasResponse::success(std::move(data));
}

}  // namespace

// A known command with its argument missing is named as such, and the unknown-command answer comes
// last. A new command must be added to the list here and to run_locked.
std::optional<CanvasResponse> refuse(const CanvasRequest& r) {
  const std::string& c = r.cmd;
  if (c == "get_secret_fields" && !r.name) return CanvasResponse::failure("Missing name");
  if (c == "unlock_vault" && !r.password) return CanvasResponse::failure("Missing password");
  if (c == "redact_text" && !r.text) return CanvasResponse::failure("Missing text");
  if (c == "vault_status" || c == "list_all_secrets" || c == "get_secret_fields" || c == "lock_vault" ||
      c == "unlock_vault" || c == "redact_text")
    return std::nullopt;
  return CanvasResponse::failure("Unknown command: " + c);
}

CanvasResponse run_locked(const CanvasRequest& r, VaultManager& vault) {
  if (r.cmd == "vault_status") return status(vault);
  if (r.cmd == "list_all_secrets") return list_all(vault);
  if (r.cmd == "get_secret_fields") return fields(r, vault);
  if (r.cmd == "unlock_vault") return unlock(r, vault);
  if (r.cmd == "redact_text") return withhold(r, vault);
  // Reached by elimination: of the names refuse lets through, only lock_vault is left. A name
  // accepted there but not matched above would lock the vault.
  vault.lock();
  return CanvasResponse::success(Json{{"locked", true}});
}

void handle(const CanvasRequest& request, std::shared_ptr<SharedVault> vault, core::net::Runtime& runtime,
            std::function<void(CanvasResponse)> done) {
  if (auto refused = refuse(request)) return done(std::move(*refused));
  // The grant callback only hands the lock on and posts the work, so the command does not run
  // inside it. The request is captured by copy, since the caller's object may be gone by then.
  vault->lock_async([&runtime, request, done](SharedVault::Guard granted) {
    // Copies of the posted closure share one guard through the pointer, and the optional lets the
    // lock go at a chosen moment rather than with the last copy.
    auto guard = std::make_shared<std::optional<SharedVault::Guard>>(std::move(granted));
    runtime.post([guard, request, done] {
      CanvasResponse answer = run_locked(request, ***guard);
      // The answer is already complete, so sending it need not keep others waiting for the vault.
      guard->reset();
      done(std::move(answer));
    });
  });
}

}  // namespace lockmere::canvas_ipc
