#pragma once
// Puts right, when the vault is unlocked, what a process killed between its
// write of the vault file and its write of the metadata database left.
//
// The manager orders its writes so that a payload is never on disk without
// its row: a new secret's row is committed before its payload is saved, and a
// deleted secret's payload is removed before its row. So a row without a
// payload is an add or a delete that was cut short, never a secret whose
// change was answered, and it goes. A payload without a row cannot come from
// a kill; it comes from elsewhere (an older version that saved payloads first,
// a metadata file put back from a copy), so its value is kept and listed again
// under a name of its own rather than lost.

#include <cstdint>

#include "vault/vault/error.hpp"
#include "vault/vault/metadata.hpp"
#include "vault/vault/store.hpp"

namespace lockmere {

// The name under which a payload found without its row is listed again.
std::string recovered_name(std::string_view id);

// Brings `db` in step with the open `store` and removes the temporary files
// of interrupted saves, logging each repair; `now` dates the rows of
// recovered values. The vault file itself is not rewritten. When not one of
// several listed secrets has a value, the file does not belong with this
// metadata (a new vault over an old directory) and no row is dropped.
VaultStatus reconcile(const VaultStore& store, MetadataDb& db, std::int64_t now);

}  // namespace lockmere
