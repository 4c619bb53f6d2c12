#include "memory-server/schema.hpp"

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
)sql";

}  // namespace

core::Status make_schema(core::pg::Connection& db) {
  // Two servers starting at once would race on the catalogue; the lock
  // makes the second wait and then find everything there.
  return core::pg::in_transaction(db, [&]() -> core::Status {
    if (auto locked = db.execute("SELECT pg_advisory_xact_lock(7331)"); !locked) return locked;
    return db.execute(kSchema);
  });
}

}  // namespace neurovel
