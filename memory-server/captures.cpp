#include "memory-server/captures.hpp"

#include "memory-server/capture_kind.hpp"
#include "memory-server/memories.hpp"

namespace neurovel {

using core::json::Json;

Outcome<Json> store_capture(Connection& c, const Json& hook_input) {
  auto rows = query(c, "INSERT INTO captures (body) VALUES ($1) RETURNING id", {core::json::compact(hook_input)});
  if (!rows) return std::unexpected(rows.error());
  return Json{{"queued", true}, {"id", std::stoll(rows->text(0, 0))}};
}

Outcome<std::vector<Json>> process_pending(Connection& c, std::size_t batch) {
  return transaction(c, [&]() -> Outcome<std::vector<Json>> {
    // SKIP LOCKED: a second server on the same database takes other rows.
    auto pending = query(c,
                         "SELECT id, body FROM captures WHERE processed_at IS NULL ORDER BY id LIMIT $1 "
                         "FOR UPDATE SKIP LOCKED",
                         {std::to_string(batch)});
    if (!pending) return std::unexpected(pending.error());
    std::vector<Json> made;
    for (std::size_t i = 0; i < pending->size(); ++i) {
      auto record = insert_memory(c, draft_from_capture(pending->json(i, 1)));
      if (!record) return std::unexpected(record.error());
      auto marked = query(c, "UPDATE captures SET processed_at = now(), memory_id = $1::uuid WHERE id = $2",
                          {(*record)["id"].get<std::string>(), pending->text(i, 0)});
      if (!marked) return std::unexpected(marked.error());
      made.push_back(std::move(*record));
    }
    return made;
  });
}

Outcome<Json> pipeline_status(Connection& c) {
  auto rows = query(c,
                    "SELECT (SELECT count(*) FROM captures WHERE processed_at IS NULL), "
                    "(SELECT count(*) FROM captures WHERE processed_at >= date_trunc('day', now()))");
  if (!rows) return std::unexpected(rows.error());
  return Json{{"pipeline", "running"},
              {"pending_bronze", std::stoll(rows->text(0, 0))},
              {"processed_today", std::stoll(rows->text(0, 1))}};
}

}  // namespace neurovel
