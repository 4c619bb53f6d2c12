#pragma once
// Captures stored before the memory server withheld what the vault hands an
// agent (and what an agent hands the vault to write) may still hold those
// values, and so may the memories made of them. Once, in the schema's
// transaction, the captures of the vault's calls are found (an ILIKE over
// their bodies, then the rule of core/base/vault_replies on each parsed
// body) and rewritten with the values withheld; a memory made of one gets
// the type and text the capture makes today, its other columns kept.

#include <cstddef>

#include "core/base/error.hpp"
#include "core/pg/connection.hpp"

namespace neurovel {

// The captures rewritten; run inside the caller's transaction.
core::Result<std::size_t> withhold_stored_vault_values(core::pg::Connection& db);

}  // namespace neurovel
