/*
 * Pages through the candidate captures and lets the withholding rule decide which of them really
 * change; a changed body is written back first, then used to derive its memory's type and content
 * again. The first database error ends the walk and is returned.
 */
#include "memory-server/stored_withhold.hpp"

#include "core/base/vault_replies.hpp"
#include "memory-server/capture_kind.hpp"

namespace neurovel {
namespace {

using core::json::Json;

// A superset of the vault's calls: ILIKE ignores case, and `_` matches any
// character. Read a batch at a time, in id order.
constexpr std::string_view kCandidates =
    "SELECT id, body, memory_id FROM captures WHERE id > $1::bigint AND body ILIKE '%mcp__lockmere__%' "
    "ORDER BY id LIMIT 100";

core::Status rewrite_memory(core::pg::Connection& db, const std::string& memory_id, const Json& body) {
  const MemoryDraft draft = draft_from_capture(body);
  auto updated = db.query("UPDATE memories SET type = $1, content = $2 WHERE id = $3::uuid",
                          {draft.type, draft.content, memory_id});
  if (!updated) return std::unexpected(updated.error());
  return {};
}

}  // namespace

core::Result<std::size_t> withhold_stored_vault_values(core::pg::Connection& db) {
  std::size_t rewritten = 0;
  // Each batch starts above the last id read, so rows that still match after rewriting are not
  // fetched again.
  std::string after = "0";
  for (;;) {
    auto rows = db.query(kCandidates, {after});
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return rewritten;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      // Moved on before the unchanged rows are skipped; otherwise a full batch of them would be
      // read forever.
      after = rows->text(i, 0);
      Json body = rows->json(i, 1);
      const Json before = body;
      core::vault_replies::withhold(body);
      if (body == before) continue;
      auto updated = db.query("UPDATE captures SET body = $1 WHERE id = $2::bigint", {core::json::compact(body), after});
      if (!updated) return std::unexpected(updated.error());
      // A capture without a memory has a null memory_id, and only its body is rewritten.
      if (!rows->is_null(i, 2)) {
        if (auto memory = rewrite_memory(db, rows->text(i, 2), body); !memory) return std::unexpected(memory.error());
      }
      ++rewritten;
    }
  }
}

}  // namespace neurovel
