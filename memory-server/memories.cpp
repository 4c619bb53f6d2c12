/*
 * Reads and writes memories over a connection the caller supplies, letting Postgres build the JSON
 * of a record. Listing and inserting share one record shape, so a new memory is answered in the
 * form it is later listed in. A replacement is linked both ways, supersedes on the new row and
 * superseded_by on the old one. Facts, and lists unless asked otherwise, leave out a row whose
 * superseded_by is set.
 */
#include "memory-server/memories.hpp"

#include <array>

#include "core/companion/page_bound.hpp"
#include "core/companion/search_words.hpp"
#include "memory-server/texts.hpp"

namespace neurovel {

using core::json::Json;

namespace {

// The same six names stand in the add_memory tool's schema and must change with these. The type
// column has no constraint and insert_memory does not check, so a caller taking types from outside
// asks is_memory_type first.
constexpr std::array<std::string_view, 6> kTypes = {"decision", "note",  "file_edit",
                                                     "session_summary", "tool_call", "error"};

#define MEMORY_RECORD                                                                                     \
  "json_build_object('id', id, 'type', type, 'content', content, 'project', project, 'created_at', "     \
  "created_at, 'source_file', source_file, 'session_id', session_id, 'tags', tags, 'superseded_by', "    \
  "superseded_by, 'supersedes', supersedes)"

// Used twice in kList, so the count and the page see the same rows. The casts give Postgres a type
// for parameters that are tested for NULL; $4 true lets replaced memories in.
#define MEMORY_FILTER                                                               \
  " FROM memories WHERE ($1::text IS NULL OR project = $1)"                         \
  " AND ($2::text IS NULL OR type = $2)"                                            \
  " AND ($3::text IS NULL OR search_vector @@ websearch_to_tsquery('english', $3))" \
  " AND ($4::boolean OR superseded_by IS NULL)"

// One round trip: the count and the page. With $3 NULL the rank is a
// constant, so the page comes off the created_at index. The page keeps its
// records only while their text, added up in order, stays within $7 bytes.
constexpr const char* kList =
    "SELECT (SELECT count(*)" MEMORY_FILTER "), (SELECT coalesce(json_agg(r ORDER BY n), '[]') FROM ("
    "SELECT r, n, sum(octet_length(r::text)) OVER (ORDER BY n) AS upto FROM ("
    "SELECT " MEMORY_RECORD " AS r, row_number() OVER () AS n FROM (SELECT *" MEMORY_FILTER
    " ORDER BY CASE WHEN $3::text IS NULL THEN 0 ELSE ts_rank(search_vector, websearch_to_tsquery('english', $3)) "
    "END DESC, created_at DESC, id LIMIT $5 OFFSET $6) page) p) sized WHERE upto <= $7)";

// The id comes apart from the record because insert_memory needs it as text for the back link.
// Tags travel as one JSON array, which Postgres unpacks into text[].
constexpr const char* kInsert =
    "INSERT INTO memories (type, content, project, source_file, session_id, tags, supersedes) "
    "VALUES ($1, $2, $3, $4, $5, ARRAY(SELECT json_array_elements_text($6::json)), $7::uuid) RETURNING id, " MEMORY_RECORD;

Param maybe(const std::optional<std::string>& text) {
  return text ? Param(storable(*text)) : std::nullopt;
}

// A record as text with every line after the first indented, so that it
// stays one item of the list.
std::string list_item(std::string_view label, std::string_view content) {
  std::string out = "- **" + std::string(label) + ":** ";
  // With "a\nb\n" the text after the label becomes "a\n  b\n  "; the trim that follows takes the
  // tail off, leaving "a\n  b" and then one line break.
  for (char ch : content) {
    out += ch;
    if (ch == '\n') out += "  ";
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out + "\n";
}

}  // namespace

bool is_memory_type(std::string_view type) {
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

Outcome<Json> list_memories(Connection& c, const MemoryFilter& f) {
  std::optional<std::string> terms;
  if (f.search) terms = search_terms(*f.search);
  if (terms)
    if (auto words = core::companion::check_search_words(*terms); !words) return refuse(400, words.error().message());
  auto rows = query(c, kList,
                    {given(f.project), given(f.type), given(terms), f.include_superseded ? "true" : "false",
                     std::to_string(f.limit), std::to_string(f.offset), std::to_string(f.answer_bytes)});
  if (!rows) return std::unexpected(rows.error());
  Json items = rows->json(0, 1);
  const std::int64_t total = std::stoll(rows->text(0, 0));
  // Taken before items is moved away. When 50 were asked for and the byte bound let 30 through,
  // this is 30, so the page can be reported as cut.
  const auto given = static_cast<std::int64_t>(items.size());
  Json answer{{"items", std::move(items)}, {"total", total}};
  core::companion::note_cut_page(
      answer, {.given = given, .total = total, .offset = f.offset, .limit = f.limit, .bytes = f.answer_bytes}, "memories");
  return answer;
}

Outcome<Json> insert_memory(Connection& c, const MemoryDraft& d, const std::optional<std::string>& supersedes) {
  Json tags = Json::array();
  for (const auto& t : d.tags) tags.push_back(storable(t));
  auto made = query(c, kInsert,
                    {d.type, storable(d.content), storable(d.project), maybe(d.source_file), maybe(d.session_id),
                     core::json::compact(tags), supersedes});
  if (!made) return std::unexpected(made.error());
  // The back link is what takes the old memory out of lists and facts. It needs the caller's
  // transaction: with the insert alone committed, both memories would show as live.
  if (supersedes) {
    auto linked = query(c, "UPDATE memories SET superseded_by = $1::uuid WHERE id = $2::uuid",
                        {made->text(0, 0), *supersedes});
    if (!linked) return std::unexpected(linked.error());
  }
  return made->json(0, 1);
}

Outcome<Json> add_memory(Connection& c, const NewMemory& m) {
  if (m.supersedes && !is_uuid(*m.supersedes)) return refuse(422, "supersedes: no memory " + *m.supersedes);
  return transaction(c, [&]() -> Outcome<Json> {
    if (m.supersedes) {
      // The row lock holds until the transaction ends, so the old memory cannot be deleted between
      // this check and the link to it.
      auto old = query(c, "SELECT 1 FROM memories WHERE id = $1::uuid FOR UPDATE", {*m.supersedes});
      if (!old) return std::unexpected(old.error());
      if (old->empty()) return refuse(422, "supersedes: no memory " + *m.supersedes);
    }
    return insert_memory(c, m.draft, m.supersedes);
  });
}

Outcome<Json> delete_memory(Connection& c, const std::string& id) {
  // A text that is no uuid would fail the cast in the query; it is answered as an unknown id
  // instead.
  if (!is_uuid(id)) return refuse(404, "no memory " + storable(id));
  // The foreign keys set references to NULL on delete, so deleting a replacement makes the memory
  // it replaced live again.
  auto gone = query(c, "DELETE FROM memories WHERE id = $1::uuid", {id});
  if (!gone) return std::unexpected(gone.error());
  if (gone->affected() == 0) return refuse(404, "no memory " + id);
  return Json{{"deleted", true}, {"id", id}};
}

Outcome<Json> memory_counts(Connection& c) {
  // json_object_agg over no rows is NULL, so coalesce makes by_type {} for an empty table.
  auto rows = query(c,
                    "SELECT count(*), count(DISTINCT session_id), (SELECT coalesce(json_object_agg(type, n), '{}') "
                    "FROM (SELECT type, count(*) AS n FROM memories GROUP BY type) t) FROM memories");
  if (!rows) return std::unexpected(rows.error());
  return Json{{"total_chunks", std::stoll(rows->text(0, 0))},
              {"total_sessions", std::stoll(rows->text(0, 1))},
              {"by_type", rows->json(0, 2)}};
}

Outcome<Json> project_names(Connection& c) {
  auto rows = query(c,
                    "SELECT coalesce(json_agg(p ORDER BY p), '[]') FROM (SELECT DISTINCT project AS p FROM memories "
                    "WHERE project <> '' UNION SELECT project FROM specs WHERE project <> '') x");
  if (!rows) return std::unexpected(rows.error());
  return rows->json(0, 0);
}

Outcome<std::string> project_facts(Connection& c, const std::string& project) {
  // False sorts before true, so type = 'note' puts the decisions first.
  auto rows = query(c,
                    "SELECT type, content FROM memories WHERE ($1::text IS NULL OR project = $1) "
                    "AND type IN ('decision', 'note') AND superseded_by IS NULL "
                    "ORDER BY type = 'note', created_at, id",
                    {given(project)});
  if (!rows) return std::unexpected(rows.error());
  std::string markdown;
  for (std::size_t i = 0; i < rows->size(); ++i)
    markdown += list_item(rows->text(i, 0) == "decision" ? "Decision" : "Note", rows->text(i, 1));
  return markdown;
}

}  // namespace neurovel
