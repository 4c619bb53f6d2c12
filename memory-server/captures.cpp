#include "memory-server/captures.hpp"

#include "memory-server/capture_kind.hpp"
#include "memory-server/memories.hpp"
#include "memory-server/texts.hpp"

namespace neurovel {

using core::json::Json;

Outcome<Json> store_capture(Connection& c, const Json& hook_input) {
  auto rows = query(c, "INSERT INTO captures (body) VALUES ($1) RETURNING id", {core::json::compact(hook_input)});
  if (!rows) return std::unexpected(rows.error());
  return Json{{"queued", true}, {"id", std::stoll(rows->text(0, 0))}};
}

namespace {

// One capture made into its memory and marked, inside the batch's
// transaction. A failure rolls back this capture alone (to its savepoint),
// which is then kept aside with the error that stopped it.
Outcome<std::optional<Json>> process_one(Connection& c, const std::string& id, const Json& body) {
  if (auto saved = query(c, "SAVEPOINT capture"); !saved) return std::unexpected(saved.error());
  auto record = insert_memory(c, draft_from_capture(body));
  if (record) {
    auto marked = query(c, "UPDATE captures SET processed_at = now(), memory_id = $1::uuid WHERE id = $2",
                        {(*record)["id"].get<std::string>(), id});
    if (marked) return std::optional<Json>(std::move(*record));
    record = std::unexpected(marked.error());
  }
  // A lost connection is the batch's failure: nothing is set aside for it.
  if (!c.healthy()) return std::unexpected(record.error());
  if (auto undone = query(c, "ROLLBACK TO SAVEPOINT capture"); !undone) return std::unexpected(undone.error());
  auto kept = query(c, "UPDATE captures SET failed_at = now(), error = $1 WHERE id = $2",
                    {storable(clipped(record.error().message, kCaptureErrorLimit)), id});
  if (!kept) return std::unexpected(kept.error());
  return std::optional<Json>();
}

}  // namespace

Outcome<std::vector<Json>> process_pending(Connection& c, std::size_t batch) {
  return transaction(c, [&]() -> Outcome<std::vector<Json>> {
    // SKIP LOCKED: a second server on the same database takes other rows.
    auto pending = query(c,
                         "SELECT id, body FROM captures WHERE processed_at IS NULL AND failed_at IS NULL "
                         "ORDER BY id LIMIT $1 FOR UPDATE SKIP LOCKED",
                         {std::to_string(batch)});
    if (!pending) return std::unexpected(pending.error());
    std::vector<Json> made;
    for (std::size_t i = 0; i < pending->size(); ++i) {
      auto record = process_one(c, pending->text(i, 0), pending->json(i, 1));
      if (!record) return std::unexpected(record.error());
      if (*record) made.push_back(std::move(**record));
    }
    return made;
  });
}

Outcome<Json> pipeline_status(Connection& c) {
  auto rows = query(c,
                    "SELECT (SELECT count(*) FROM captures WHERE processed_at IS NULL AND failed_at IS NULL), "
                    "(SELECT count(*) FROM captures WHERE processed_at >= date_trunc('day', now())), "
                    "(SELECT count(*) FROM captures WHERE failed_at IS NOT NULL)");
  if (!rows) return std::unexpected(rows.error());
  return Json{{"pipeline", "running"},
              {"pending_bronze", std::stoll(rows->text(0, 0))},
              {"processed_today", std::stoll(rows->text(0, 1))},
              {"failed", std::stoll(rows->text(0, 2))}};
}

}  // namespace neurovel
