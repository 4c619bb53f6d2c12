#pragma once
// What the vault's command bodies share: their answers and refusals, and the
// gauge recount after a change in the number of secrets.

#include <expected>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "vault/app/reports.hpp"
#include "vault/vault/error.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere::app {

using core::shell::CommandResult;

inline std::unexpected<std::string> refused(const VaultError& e) { return std::unexpected(e.display()); }
// A failure of the metadata database, as the vault words it.
inline std::unexpected<std::string> refused_db(const core::Error& e) { return refused(VaultError::database(e)); }

// Records keep the member order of their to_json.
template <class T>
core::json::OrderedJson json_list(const std::vector<T>& records) {
  auto list = core::json::OrderedJson::array();
  for (const auto& r : records) list.push_back(to_json(r));
  return list;
}

// A list that cannot be read leaves the gauges as they were.
inline void recount(VaultManager& vault, ChangeReports& reports) {
  if (auto secrets = vault.db().list_secrets()) reports.record_gauges(*secrets);
}

}  // namespace lockmere::app
