#include "memory-server/schema.hpp"

#include "memory-server/stored_withhold.hpp"

namespace neurovel {

namespace {

// Memories are found by full text: a generated tsvector under a GIN index.
// Captures are the hook's inputs as they came, kept until the pipeline has
// turned them into memories (processed_at set) or found that one cannot be
// stored (failed_at and its error set). Specs and tasks are named
// outside by their 8-hex hash_id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS memories (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  type text NOT NULL,
  content text NOT NULL,
  project text NOT NULL DEFAULT '',
  source_file text,
  session_id text,
  tags text[] NOT NULL DEFAULT '{}',
  supersedes uuid REFERENCES memories(id) ON DELETE SET NULL,
  superseded_by uuid REFERENCES memories(id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  search_vector tsvector GENERATED ALWAYS AS (to_tsvector('english', content)) STORED
);
CREATE INDEX IF NOT EXISTS memories_search ON memories USING GIN (search_vector);
CREATE INDEX IF NOT EXISTS memories_recent ON memories (created_at DESC);
CREATE INDEX IF NOT EXISTS memories_project ON memories (project, created_at DESC);
CREATE TABLE IF NOT EXISTS captures (
  id bigserial PRIMARY KEY,
  body text NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  processed_at timestamptz,
  memory_id uuid
);
ALTER TABLE captures ADD COLUMN IF NOT EXISTS failed_at timestamptz;
ALTER TABLE captures ADD COLUMN IF NOT EXISTS error text;
CREATE INDEX IF NOT EXISTS captures_pending ON captures (id) WHERE processed_at IS NULL;
CREATE INDEX IF NOT EXISTS captures_processed ON captures (processed_at) WHERE processed_at IS NOT NULL;
CREATE TABLE IF NOT EXISTS specs (
  id bigserial PRIMARY KEY,
  hash_id text NOT NULL UNIQUE,
  title text NOT NULL,
  description text NOT NULL DEFAULT '',
  project text NOT NULL DEFAULT '',
  spec_type text NOT NULL,
  status text NOT NULL DEFAULT 'draft',
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS tasks (
  id bigserial PRIMARY KEY,
  hash_id text NOT NULL UNIQUE,
  spec_id bigint NOT NULL REFERENCES specs(id) ON DELETE CASCADE,
  title text NOT NULL,
  description text NOT NULL DEFAULT '',
  priority integer NOT NULL,
  status text NOT NULL DEFAULT 'pending',
  blocked_by text[] NOT NULL DEFAULT '{}',
  notes text NOT NULL DEFAULT '',
  created_at timestamptz NOT NULL DEFAULT now(),
  completed_at timestamptz
);
CREATE INDEX IF NOT EXISTS tasks_spec ON tasks (spec_id, id);
CREATE TABLE IF NOT EXISTS schema_steps (
  name text PRIMARY KEY,
  done_at timestamptz NOT NULL DEFAULT now()
);
)sql";

// Changes to the rows an older server left, each run once: its name is
// recorded in schema_steps in the transaction that makes it. A restore
// empties the table, and the next start makes each again.
constexpr const char* kWithholdStep = "withhold the vault's values in stored captures";

// Whether the step is still to be made; it is recorded as made.
core::Result<bool> first_time(core::pg::Connection& db, const char* step) {
  auto recorded = db.query("INSERT INTO schema_steps (name) VALUES ($1) ON CONFLICT DO NOTHING", {std::string(step)});
  if (!recorded) return std::unexpected(recorded.error());
  return recorded->affected() == 1;
}

}  // namespace

core::Status make_schema(core::pg::Connection& db) {
  // Two servers starting at once would race on the catalogue; the lock
  // makes the second wait and then find everything there.
  auto rewritten = core::pg::in_transaction(db, [&]() -> core::Result<std::size_t> {
    if (auto locked = db.execute("SELECT pg_advisory_xact_lock(7331)"); !locked) return std::unexpected(locked.error());
    if (auto made = db.execute(kSchema); !made) return std::unexpected(made.error());
    auto first = first_time(db, kWithholdStep);
    if (!first) return std::unexpected(first.error());
    return *first ? withhold_stored_vault_values(db) : core::Result<std::size_t>(0);
  });
  if (!rewritten) return std::unexpected(rewritten.error());
  // The old row versions still hold the values until the tables are
  // written anew: they are, once, when the step changed any.
  if (*rewritten > 0) return db.execute("VACUUM FULL captures, memories");
  return {};
}

}  // namespace neurovel
