#pragma once
// Events stored before the hub withheld what the vault hands an agent (and
// what an agent hands the vault to write) may still hold those values: a
// hook input's tool_response or written fields, an OTLP body, span or log.
// Once, when the store is opened, the rows of the vault's calls are found (a
// LIKE over the payloads, then the rule of core/base/vault_replies on each
// parsed row) and their payloads rewritten with the values withheld; nothing
// else of a row changes. The space the old texts held is overwritten, so the
// file keeps no copy of them either.

#include "core/sqlite/store.hpp"

namespace pellmoor::server {

core::sqlite::Migration withhold_stored_vault_values();

}  // namespace pellmoor::server
