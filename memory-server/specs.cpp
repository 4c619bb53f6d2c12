/*
 * Reads and writes specs and their tasks, letting Postgres build each reply as JSON, so the row a
 * statement returns is already the record handed back. Creating a spec or changing its status is
 * one statement; adding or completing a task also touches the spec's updated_at and other tasks'
 * blocked_by, so those steps share a transaction. Outside names pass through storable before they
 * reach a query, and a refusal carries the HTTP status the route should answer with.
 */
#include "memory-server/specs.hpp"

#include <algorithm>
#include <array>

#include "core/crypto/random.hpp"
#include "core/crypto/sha256.hpp"
#include "memory-server/texts.hpp"

namespace neurovel {

using core::json::Json;

namespace {

constexpr std::array<std::string_view, 4> kStatuses = {"draft", "active", "complete", "archived"};
constexpr std::array<std::string_view, 5> kTypes = {"feature", "bug", "research", "refactor", "spike"};

// Adjacent string literals join at compile time, so this pastes into a larger statement. It reads
// the columns through the alias s, which is why the INSERT and UPDATE statements below say "specs
// AS s".
#define SPEC_RECORD                                                                                    \
  "json_build_object('id', s.id, 'hash_id', s.hash_id, 'title', s.title, 'description', s.description, " \
  "'project', s.project, 'spec_type', s.spec_type, 'status', s.status, 'created_at', s.created_at, "    \
  "'updated_at', s.updated_at)"

// Needs the alias t. The subselect swaps the numeric spec_id column for the spec's hash_id, so a
// caller can pass it straight back to get_spec.
#define TASK_RECORD                                                                                       \
  "json_build_object('id', t.id, 'hash_id', t.hash_id, 'spec_id', (SELECT hash_id FROM specs WHERE id = " \
  "t.spec_id), 'title', t.title, 'description', t.description, 'priority', t.priority, 'status', "       \
  "t.status, 'blocked_by', t.blocked_by, 'notes', t.notes, 'created_at', t.created_at, 'completed_at', "  \
  "t.completed_at)"

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

std::string joined(const auto& values) {
  std::string out;
  for (auto v : values) out += (out.empty() ? "" : ", ") + std::string(v);
  return out;
}

// Inserts with a fresh random hash_id ($1 of `sql`, which returns the record
// or nothing on a clash), trying again on the rare clash.
Outcome<Json> insert_hashed(Connection& c, std::string_view sql, std::vector<Param> params) {
  // Four random bytes give the 8 hex digits. A taken hash_id returns no row, because the INSERT
  // says ON CONFLICT DO NOTHING, and the loop draws again. A raised unique violation would instead
  // abort the transaction add_task runs this in.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto bytes = core::crypto::random_bytes(4);
    if (!bytes) return refuse(500, bytes.error().message());
    // Overwrites the first parameter on each attempt; callers pass std::nullopt there to hold the
    // place.
    params[0] = core::crypto::to_hex(*bytes);
    auto made = query(c, sql, params);
    if (!made) return std::unexpected(made.error());
    if (!made->empty()) return made->json(0, 0);
  }
  return refuse(500, "no free hash_id found");
}

// Maps a query expected to touch one row: a database error passes through unchanged, no row
// becomes a 404 with the given text, otherwise the first column is the record.
Outcome<Json> one_record(Outcome<Rows> rows, const std::string& missing) {
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return refuse(404, missing);
  return rows->json(0, 0);
}

}  // namespace

Outcome<Json> list_specs(Connection& c, const std::optional<std::string>& project,
                         const std::optional<std::string>& status) {
  // A null parameter switches its filter off, and the ::text cast gives Postgres a type for it.
  // json_agg over no rows is NULL, hence the coalesce to an empty array. The id settles the order
  // of specs with equal updated_at.
  auto rows = query(c,
                    "SELECT coalesce(json_agg(" SPEC_RECORD " ORDER BY s.updated_at DESC, s.id DESC), '[]') FROM specs s "
                    "WHERE ($1::text IS NULL OR s.project = $1) AND ($2::text IS NULL OR s.status = $2)",
                    {given(project), given(status)});
  if (!rows) return std::unexpected(rows.error());
  return Json{{"specs", rows->json(0, 0)}};
}

Outcome<Json> get_spec(Connection& c, const std::string& hash_id) {
  // The cast to jsonb is what allows || to add the tasks key to the record. Tasks come lowest
  // priority number first, then oldest id; a spec without tasks gets an empty array.
  auto spec = one_record(
      query(c,
            "SELECT " SPEC_RECORD "::jsonb || jsonb_build_object('tasks', (SELECT coalesce(json_agg(" TASK_RECORD
            " ORDER BY t.priority, t.id), '[]') FROM tasks t WHERE t.spec_id = s.id)) FROM specs s WHERE s.hash_id = $1",
            {storable(hash_id)}),
      "no spec " + storable(hash_id));
  return spec;
}

Outcome<Json> create_spec(Connection& c, const SpecDraft& d) {
  // The default is filled in before the check, so an empty type passes as "feature" while an
  // unknown one is refused before the database is asked.
  std::string type = d.spec_type.empty() ? "feature" : d.spec_type;
  if (!one_of(kTypes, type)) return refuse(422, "spec_type: expected one of " + joined(kTypes));
  return insert_hashed(c,
                       "INSERT INTO specs AS s (hash_id, title, description, project, spec_type) "
                       "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (hash_id) DO NOTHING RETURNING " SPEC_RECORD,
                       {std::nullopt, storable(d.title), storable(d.description), storable(d.project), type});
}

Outcome<Json> set_spec_status(Connection& c, const std::string& hash_id, const std::string& status) {
  if (!one_of(kStatuses, status)) return refuse(422, "status: expected one of " + joined(kStatuses));
  return one_record(query(c,
                          "UPDATE specs AS s SET status = $2, updated_at = now() WHERE hash_id = $1 RETURNING " SPEC_RECORD,
                          {storable(hash_id), status}),
                    "no spec " + storable(hash_id));
}

Outcome<Json> add_task(Connection& c, const std::string& spec_hash_id, const TaskDraft& d) {
  if (d.priority < 1 || d.priority > 5) return refuse(422, "priority: expected 1 to 5");
  // The list travels as one JSON text parameter, so the statements below stay the same for any
  // number of blocks.
  Json blocks = Json::array();
  for (const auto& b : d.blocks) blocks.push_back(storable(b));
  return transaction(c, [&]() -> Outcome<Json> {
    // Finds the spec's id and marks it changed in one statement. The UPDATE also holds the row's
    // lock until the transaction ends, so two tasks added to one spec go one after the other.
    auto spec = query(c, "UPDATE specs SET updated_at = now() WHERE hash_id = $1 RETURNING id", {storable(spec_hash_id)});
    if (!spec) return std::unexpected(spec.error());
    if (spec->empty()) return refuse(404, "no spec " + storable(spec_hash_id));
    // Collects the names that match no task: for aaaa0000 and bbbb1111 with only the first stored,
    // the text is "bbbb1111". Without blocks string_agg gives NULL, which coalesce turns into the
    // empty text.
    auto unknown = query(c,
                         "SELECT coalesce(string_agg(b, ', '), '') FROM json_array_elements_text($1::json) b "
                         "WHERE NOT EXISTS (SELECT 1 FROM tasks WHERE hash_id = b)",
                         {core::json::compact(blocks)});
    if (!unknown) return std::unexpected(unknown.error());
    if (!unknown->text(0, 0).empty()) return refuse(422, "blocks: no task " + unknown->text(0, 0));
    auto task = insert_hashed(c,
                              "INSERT INTO tasks AS t (hash_id, spec_id, title, description, priority) "
                              "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (hash_id) DO NOTHING RETURNING " TASK_RECORD,
                              {std::nullopt, spec->text(0, 0), storable(d.title), storable(d.description),
                               std::to_string(d.priority)});
    if (!task) return task;
    // Runs after the insert because it needs the new task's hash_id. The blocked tasks may belong
    // to any spec, and the last condition keeps an id from entering blocked_by twice.
    auto blocked = query(c,
                         "UPDATE tasks SET blocked_by = array_append(blocked_by, $1) WHERE hash_id IN "
                         "(SELECT json_array_elements_text($2::json)) AND NOT ($1 = ANY (blocked_by))",
                         {(*task)["hash_id"].get<std::string>(), core::json::compact(blocks)});
    if (!blocked) return std::unexpected(blocked.error());
    return task;
  });
}

Outcome<Json> complete_task(Connection& c, const std::string& hash_id, const std::string& notes) {
  return transaction(c, [&]() -> Outcome<Json> {
    // The match is on hash_id alone, so completing a task again replaces its notes and
    // completed_at, and a task still blocked by others can be completed.
    auto task = one_record(query(c,
                                 "UPDATE tasks AS t SET status = 'complete', notes = $2, completed_at = now() "
                                 "WHERE hash_id = $1 RETURNING " TASK_RECORD,
                                 {storable(hash_id), storable(notes)}),
                           "no task " + storable(hash_id));
    if (!task) return task;
    // Lifts the block in every spec's tasks, since add_task does not limit blocks to one spec.
    auto lifted = query(c,
                        "UPDATE tasks SET blocked_by = array_remove(blocked_by, $1) WHERE $1 = ANY (blocked_by)",
                        {(*task)["hash_id"].get<std::string>()});
    if (!lifted) return std::unexpected(lifted.error());
    // now() is fixed at the transaction's start, so the spec's updated_at takes the same instant
    // as the task's completed_at.
    auto touched = query(c,
                         "UPDATE specs SET updated_at = now() WHERE id = (SELECT spec_id FROM tasks WHERE hash_id = $1)",
                         {(*task)["hash_id"].get<std::string>()});
    if (!touched) return std::unexpected(touched.error());
    return task;
  });
}

}  // namespace neurovel
