/*
 * Keeps documents in one SQLite database with an FTS5 index over their titles and texts. Writes go
 * through the single writer: add and add_all reach insert inside its transaction, and remove
 * deletes there too. Reads lease a read-only connection through read(), so they run beside a
 * write. The number of documents is counted once in open and then kept in count_, which changes
 * only after a write has succeeded. open has to finish the tables before the readers are set up,
 * as those cannot create anything.
 */
#include "knowledge-server/store.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/base/json_reader.hpp"
#include "core/crypto/random.hpp"
#include "core/crypto/sha256.hpp"
#include "core/sqlite/deadline.hpp"
#include "core/sqlite/fts5_snippet.hpp"
#include "core/sqlite/store.hpp"
#include "knowledge-server/fts_query.hpp"

namespace thinkrel::knowledge {

using core::Result;
using core::Status;
using core::json::Json;
using core::sqlite::Database;
using core::sqlite::Row;
using core::sqlite::Statement;

// Run at each open, so its statements can be repeated. `seq` is the rowid and ties a document to
// its index entry and its tags. SQLite may give a deleted highest rowid to the next document, so
// the trigger must clear both, or the new document would inherit them. The index stores no text of
// its own, and its 'delete' command needs the old title and text exactly. Inserts are indexed by
// insert(); nothing here follows an UPDATE of a title or text.
const std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  doc_type TEXT NOT NULL,
  source_type TEXT NOT NULL,
  source_path TEXT NOT NULL DEFAULT '',
  source_url TEXT NOT NULL DEFAULT '',
  scope TEXT NOT NULL,
  project TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '[]',
  content_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS documents_text ON documents (project, content_hash);
CREATE INDEX IF NOT EXISTS documents_doc_type ON documents (doc_type);
CREATE INDEX IF NOT EXISTS documents_source_type ON documents (source_type);
CREATE TABLE IF NOT EXISTS document_tags (
  tag TEXT NOT NULL,
  document INTEGER NOT NULL,
  PRIMARY KEY (tag, document)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS document_tags_document ON document_tags (document);
CREATE VIRTUAL TABLE IF NOT EXISTS documents_fts USING fts5(
  title, content, content='documents', content_rowid='seq', tokenize='unicode61 remove_diacritics 2');
-- A word in the title counts twice as much as one in the text.
INSERT INTO documents_fts (documents_fts, rank) VALUES ('rank', 'bm25(2.0, 1.0)');
CREATE TRIGGER IF NOT EXISTS documents_removed AFTER DELETE ON documents BEGIN
  INSERT INTO documents_fts (documents_fts, rowid, title, content) VALUES ('delete', old.seq, old.title, old.content);
  DELETE FROM document_tags WHERE document = old.seq;
END;
)sql";

// Twelve columns in the order read_document reads them, so the two must change together. The
// parameter is the content column: "d.content" for the whole text, "''" where it is not wanted.
// The table has to be aliased as d.
#define DOCUMENT_COLUMNS(content) \
  "d.id, d.title, " content ", d.doc_type, d.source_type, d.source_path, d.source_url, d.scope, d.project, d.language, d.tags, d.created_at"

// The bytes a document's summary takes, about: its texts and room for its
// other members. Only the sizes are sorted and added up, never the texts,
// and each text is measured on its own: put end to end first, each step of
// a title of megabytes would be held to the statement's end.
#define TEXT_BYTES(column) "length(CAST(" column " AS BLOB))"
// The cast to BLOB makes length() count bytes, where on text it counts characters: "Été" is 3
// characters but 5 bytes. With no tags, stored as "[]", and no path, url or project, that title
// gives 5 + 2 + 256 = 263.
#define SUMMARY_BYTES                                                                                      \
  TEXT_BYTES("d.title") " + " TEXT_BYTES("d.tags") " + " TEXT_BYTES("d.source_path") " + " TEXT_BYTES( \
      "d.source_url") " + " TEXT_BYTES("d.project") " + 256"

// Ranked by the table's rank, bm25(2.0, 1.0), as linear_bm25 finds it
// without a list of every hit of each row it ranks.
const std::string_view kSearchSql =
    "SELECT " DOCUMENT_COLUMNS("''") ", linear_snippet(documents_fts, '…', 24) "
    "FROM documents_fts JOIN documents d ON d.seq = documents_fts.rowid "
    "WHERE documents_fts MATCH ?1 AND documents_fts.rank MATCH 'linear_bm25(2.0, 1.0)' "
    "AND (d.scope = 'global' OR (d.scope = 'isolated' AND d.project = ?2)) "
    "ORDER BY documents_fts.rank LIMIT ?3";

namespace {

// A filter bound as NULL is switched off. The page and its total share this text, so both bind
// source_type, tag, project, doc_type and scope in this order, and further parameters start at ?6.
constexpr std::string_view kFilterWhere =
    "WHERE (?1 IS NULL OR d.source_type = ?1) AND (?2 IS NULL OR d.seq IN (SELECT document FROM document_tags "
    "WHERE tag = ?2)) AND (?3 IS NULL OR d.project = ?3) AND (?4 IS NULL OR d.doc_type = ?4) "
    "AND (?5 IS NULL OR d.scope = ?5)";

// Reads the JSON array in the tags column. Text that does not parse, or is no array, gives no tags
// and does not fail the row, so the document stays readable.
std::vector<std::string> stored_tags(const std::string& text) {
  std::vector<std::string> tags;
  if (auto parsed = core::json::parse_strict(text); parsed && parsed->kind == core::json::Node::Kind::array)
    for (auto& t : parsed->items)
      if (t.kind == core::json::Node::Kind::string) tags.push_back(std::move(t.text));
  return tags;
}

// Reads by position, not by name: the order of these lines is the order of DOCUMENT_COLUMNS.
// Members left out of the row, such as the snippet, keep their defaults.
Result<Document> read_document(const Statement& stmt) {
  Row row(stmt);
  Document d;
  d.id = row.text();
  d.title = row.text();
  d.content = row.text();
  d.doc_type = row.text();
  d.source_type = row.text();
  d.source_path = row.text();
  d.source_url = row.text();
  d.scope = row.text();
  d.project = row.text();
  d.language = row.text();
  d.tags = stored_tags(row.text());
  d.created_at = row.text();
  return row.finish(std::move(d));
}

Result<Document> read_result(const Statement& stmt) {
  auto doc = read_document(stmt);
  if (!doc) return doc;
  // Column 12 is the one after the twelve of DOCUMENT_COLUMNS, counted from zero; a column added
  // there moves it.
  auto snippet = stmt.column_text(12);
  if (!snippet) return std::unexpected(snippet.error());
  // One line of plain text: the document's own line breaks and runs of blanks become one blank.
  std::string& line = *snippet;
  // Squeezes the text in place. `kept` never gets ahead of the character being read, so nothing
  // unread is overwritten. Blanks at the start are dropped because nothing is kept yet: "  a \n b
  // " becomes "a b " here and "a b" after the last blank is taken off. Only ASCII blanks are
  // compared, so UTF-8 sequences pass through whole.
  std::size_t kept = 0;
  for (const char c : line) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) line[kept++] = c;
    else if (kept > 0 && line[kept - 1] != ' ') line[kept++] = ' ';
  }
  if (kept > 0 && line[kept - 1] == ' ') --kept;
  line.resize(kept);
  doc->snippet = std::move(line);
  return doc;
}

Result<std::pair<std::string, std::int64_t>> read_count(const Statement& stmt) {
  Row row(stmt);
  std::string key = row.text();
  std::int64_t n = row.int64();
  return row.finish(std::pair(std::move(key), n));
}

// An empty filter becomes NULL and so filters nothing: an empty project lists the documents of all
// projects, not those without one.
std::optional<std::string> given(const std::optional<std::string>& filter) {
  if (filter && filter->empty()) return std::nullopt;
  return filter;
}

// Just what the answer for a duplicate names, so its text is not loaded again.
struct Existing {
  std::string id;
  std::string title;
};

Result<Existing> read_existing(const Statement& stmt) {
  Row row(stmt);
  Existing e;
  e.id = row.text();
  e.title = row.text();
  return row.finish(std::move(e));
}

// Stores one document inside the writer's transaction, unless its text is
// in its project already.
Result<AddOutcome> insert(Database& db, const NewDocument& doc, const std::string& created_at) {
  // The hash covers the text alone. The same text under another title or path is still a duplicate
  // within its project, while another project may hold it too.
  const std::string hash = core::crypto::sha256_hex(doc.content);
  // Looked up first so that a duplicate becomes an ordinary outcome with the earlier id, where the
  // unique index could only report a failed insert. No other write can come between, as both
  // statements run in the writer's one transaction.
  auto existing = db.first_row_cached(read_existing, "SELECT id, title FROM documents WHERE project = ?1 AND content_hash = ?2",
                                      doc.project, hash);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) {
    AddOutcome skipped{.imported = false, .id = (*existing)->id, .title = (*existing)->title};
    skipped.reason = doc.project.empty() ? "the same text is already in the knowledge base, as \"" + (*existing)->title + "\""
                                         : "the same text is already in project " + doc.project + ", as \"" +
                                               (*existing)->title + "\"";
    return skipped;
  }
  auto id = core::crypto::uuid_v4();
  if (!id) return std::unexpected(id.error());
  // Tags are stored twice: as JSON in the row, to be read back with it, and as rows of
  // document_tags, for filtering and for the list of tags.
  const std::string tags = core::json::compact(Json(doc.tags));
  auto inserted = db.run_cached(
      "INSERT INTO documents (id, title, content, doc_type, source_type, source_path, source_url, scope, project, "
      "language, tags, content_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      *id, doc.title, doc.content, doc.doc_type, doc.source_type, doc.source_path, doc.source_url, doc.scope,
      doc.project, doc.language, tags, hash, created_at);
  if (!inserted) return std::unexpected(inserted.error());
  // Taken before the index insert below, which could change the value. Index and tags are both
  // keyed by it.
  const std::int64_t seq = db.last_insert_rowid();
  // Not by a trigger: a trigger's statement opens a savepoint, at which
  // FTS5 writes out its pending terms, one small segment per document.
  if (auto indexed = db.run_cached("INSERT INTO documents_fts (rowid, title, content) VALUES (?1, ?2, ?3)", seq,
                                   doc.title, doc.content);
      !indexed)
    return std::unexpected(indexed.error());
  // OR IGNORE lets a tag given twice pass, since (tag, document) is the primary key.
  for (const auto& tag : doc.tags)
    if (auto added = db.run_cached("INSERT OR IGNORE INTO document_tags (tag, document) VALUES (?1, ?2)", tag, seq);
        !added)
      return std::unexpected(added.error());
  return AddOutcome{.imported = true, .id = std::move(*id), .title = doc.title};
}

}  // namespace

// Gives UTC with milliseconds: 1700000000123 becomes "2023-11-14T22:13:20.123Z". Expects a time
// from 1970 on, as the remainder of a negative number is negative. The fixed width makes the order
// of the texts the order of the times.
std::string iso_time(std::int64_t unix_ms) {
  const time_t seconds = static_cast<time_t>(unix_ms / 1000);
  struct tm utc {};
  // The _r form writes into the caller's struct; gmtime would share one buffer between the threads
  // that add documents.
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unix_ms % 1000));
  return text;
}

// The FTS5 helper is given to the readers alone, because kSearchSql runs on them and never on the
// writer.
KnowledgeStore::KnowledgeStore(core::sqlite::StoreOptions readers, const core::Clock& clock, SearchTime search_time)
    : readers_(std::move(readers), core::sqlite::add_fts5_snippet), clock_(clock), search_time_(search_time) {}

// Opens the writing connection first: it creates the file and its tables, which the read-only
// connections need to find. A failure at any step returns an error and no store.
Result<std::shared_ptr<KnowledgeStore>> KnowledgeStore::open(const std::filesystem::path& file,
                                                             const core::Clock& clock, SearchTime search_time) {
  const std::string open_failure = "open the knowledge base at " + file.string();
  auto db = core::sqlite::open_store({
      .path = file,
      .synchronous = "NORMAL",
      .writer = true,
      .schema = kSchema,
      .open_failure = open_failure,
      .setup_failure = "create the knowledge base's tables in " + file.string(),
  });
  if (!db) return std::unexpected(db.error());
  // Savepoint journals of large documents stay in memory.
  if (auto in_memory = db->exec("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-8192"); !in_memory)
    return core::fail(open_failure, std::move(in_memory.error()));
  // The one full count; from here add_all and remove keep the number up to date, so count() needs
  // no query.
  auto count = db->first_row(core::sqlite::only_int64, "SELECT count(*) FROM documents");
  if (!count) return core::fail(open_failure, std::move(count.error()));

  // The journal mode is left unset for the readers, since it is the writer's to choose and a
  // read-only connection cannot change it.
  core::sqlite::StoreOptions readers{.path = file,
                                     .mode = core::sqlite::OpenMode::read_only,
                                     .journal_mode = std::nullopt,
                                     .open_failure = open_failure};
  std::shared_ptr<KnowledgeStore> store(new KnowledgeStore(readers, clock, search_time));
  store->count_ = count->value_or(0);
  // The connection that made the tables becomes the writer's. count_ is set before, so no write
  // can happen while it is still unset.
  store->writer_ = std::make_unique<core::sqlite::Writer>(std::move(*db),
                                                          core::sqlite::WriterOptions{.commit_inline = true});
  return store;
}

// The lease lasts until `use` has returned, so what `use` returns must own its data and not point
// into the connection or a statement. Without a free connection, the lease's error is the result.
template <class Use>
auto KnowledgeStore::read(Use use) -> decltype(use(std::declval<Database&>())) {
  auto lease = readers_.lease();
  if (!lease) return std::unexpected(lease.error());
  return use(**lease);
}

// Stores a batch in one transaction and returns one outcome per document, in the order given. If
// the same text comes twice for one project, the second finds the first's row and is skipped,
// although nothing is committed yet.
Result<std::vector<AddOutcome>> KnowledgeStore::add_all(std::vector<NewDocument> docs) {
  // Taken once, so all documents of a batch have the same time.
  const std::string created_at = iso_time(clock_.now_ms());
  auto outcomes = writer_->run([&](Database& db) -> Result<std::vector<AddOutcome>> {
    std::vector<AddOutcome> out;
    out.reserve(docs.size());
    for (const auto& doc : docs) {
      auto one = insert(db, doc, created_at);
      // One failure fails the batch: the caller gets no outcomes, and count_ stays as it was.
      if (!one) return std::unexpected(one.error());
      out.push_back(std::move(*one));
    }
    return out;
  });
  if (!outcomes) return core::fail("store the documents", std::move(outcomes.error()));
  // Counted only after the writer has returned success, and without the skipped duplicates: three
  // documents of which one is known add two.
  for (const auto& o : *outcomes)
    if (o.imported) ++count_;
  return outcomes;
}

Result<AddOutcome> KnowledgeStore::add(NewDocument doc) {
  std::vector<NewDocument> one;
  one.push_back(std::move(doc));
  auto outcomes = add_all(std::move(one));
  if (!outcomes) return std::unexpected(outcomes.error());
  // There is always a first element, because add_all returned one outcome for the one document.
  return std::move(outcomes->front());
}

Result<bool> KnowledgeStore::remove(std::string_view id) {
  const std::string key(id);
  auto removed = writer_->run([&](Database& db) -> Result<bool> {
    if (auto done = db.run_cached("DELETE FROM documents WHERE id = ?1", key); !done) return std::unexpected(done.error());
    // changes() counts the row deleted by the statement itself and not those its trigger deletes,
    // so it is 1 for a known id and 0 for an unknown one.
    return db.changes() > 0;
  });
  if (!removed) return core::fail("delete the document", std::move(removed.error()));
  // An id that was not found must not lower the count.
  if (*removed) --count_;
  return removed;
}

Result<std::optional<Document>> KnowledgeStore::get(std::string_view id) {
  return read([&](Database& db) {
    // Asks for d.content, where list and search pass an empty text. No row gives an empty
    // optional, not an error.
    return db.first_row(read_document, "SELECT " DOCUMENT_COLUMNS("d.content") " FROM documents d WHERE d.id = ?1", id);
  });
}

// The innermost query takes the rows of the page, newest first, and the window adds up their
// sizes; rows whose running sum is above answer_bytes are dropped. Sizes 300, 400 and 500 add up
// to 300, 700 and 1200, so a budget of 1000 keeps two. The outer query then reads just those rows.
Result<std::pair<std::vector<Document>, std::int64_t>> KnowledgeStore::list(const DocumentFilter& f) {
  return read([&](Database& db) -> Result<std::pair<std::vector<Document>, std::int64_t>> {
    const auto source_type = given(f.source_type), tag = given(f.tag), project = given(f.project),
               doc_type = given(f.doc_type), scope = given(f.scope);
    // One snapshot for the page and its count.
    if (auto begun = db.exec("BEGIN"); !begun) return std::unexpected(begun.error());
    // The page's rows are read in the order of their keys, never sorted
    // with their texts.
    auto page = db.rows(read_document,
                        std::string("SELECT " DOCUMENT_COLUMNS("''") " FROM documents d WHERE d.seq IN (SELECT seq FROM "
                                    "(SELECT seq, sum(size) OVER (ORDER BY seq DESC) AS upto FROM (SELECT d.seq AS seq, "
                                    SUMMARY_BYTES " AS size FROM documents d ") +
                            std::string(kFilterWhere) +
                            " ORDER BY d.seq DESC LIMIT ?6 OFFSET ?7)) WHERE upto <= ?8) ORDER BY d.seq DESC",
                        source_type, tag, project, doc_type, scope, f.limit, f.offset, f.answer_bytes);
    // The same filter without limit, offset or budget, so the total counts all matches and not
    // just the page.
    auto total = db.first_row(core::sqlite::only_int64,
                              std::string("SELECT count(*) FROM documents d ") + std::string(kFilterWhere), source_type,
                              tag, project, doc_type, scope);
    (void)db.exec("COMMIT");
    // Both results are looked at after the COMMIT. Returning earlier would hand the leased
    // connection back with its transaction still open, and the next BEGIN on it would fail.
    if (!page) return std::unexpected(page.error());
    if (!total) return std::unexpected(total.error());
    return std::pair(std::move(*page), total->value_or(0));
  });
}

Result<SearchPage> KnowledgeStore::search(std::string_view text, std::int64_t limit,
                                          const std::optional<std::string>& project, std::size_t answer_bytes) {
  const std::string match = match_expression(text);
  // Without a usable word, or with a limit of zero or less, the answer is an empty page and no
  // query runs. A negative limit must not reach SQLite, which would read it as unlimited.
  if (match.empty() || limit <= 0) return SearchPage{};
  return read([&](Database& db) -> Result<SearchPage> {
    // Looked at by SQLite as it works and here between rows.
    core::sqlite::Deadline deadline(db, *search_time_.clock, search_time_.limit);
    SearchPage page;
    // Running out of time also means that results may be missing, so both flags are set together.
    const auto ran_out = [&] { page.out_of_time = page.cut = true; };
    auto walked = db.each_cached(read_result, [&](Document&& d) {
      // The result's texts and room for its other members, as the list counts a summary.
      std::size_t bytes =
          d.title.size() + d.snippet.size() + d.source_path.size() + d.source_url.size() + d.project.size() + 256;
      // Three bytes more for each tag: its two quotes and a comma.
      for (const auto& tag : d.tags) bytes += tag.size() + 3;
      // The assignment is true, so its negation returns false and ends the walk. Smaller results
      // further down are not tried, which keeps the page an unbroken start of the ranking: with a
      // budget of 1000, sizes 400, 500 and 300 give two results, as the third would make 1200.
      if (page.bytes + bytes > answer_bytes) return !(page.cut = true);
      page.bytes += bytes;
      page.results.push_back(std::move(d));
      // Asked after the result is stored, so one that was read just as time ran out is still
      // given.
      if (!deadline.passed()) return true;
      ran_out();
      return false;
    }, kSearchSql, match, project.value_or(""), std::min(limit, kMaxRows));
    // SQLite stopped by the deadline reports a failure like any other. If the time has passed, it
    // is taken as the end of the search and the results so far are kept; otherwise it is a real
    // error.
    if (!walked && deadline.passed()) ran_out();
    else if (!walked) return std::unexpected(walked.error());
    return page;
  });
}

Result<std::vector<std::string>> KnowledgeStore::tags() {
  // A tag disappears from this list with its last document, because the delete trigger removes the
  // document's rows here.
  return read([](Database& db) { return db.rows(core::sqlite::only_text, "SELECT DISTINCT tag FROM document_tags ORDER BY tag"); });
}

Result<std::vector<std::string>> KnowledgeStore::projects() {
  return read([](Database& db) {
    // Documents without a project hold an empty text there, which is no project's name.
    return db.rows(core::sqlite::only_text, "SELECT DISTINCT project FROM documents WHERE project <> '' ORDER BY project");
  });
}

Result<Stats> KnowledgeStore::stats() {
  return read([](Database& db) -> Result<Stats> {
    // One read transaction for the three queries, so a write in between cannot make the groups add
    // up to something other than the total. For the same reason the total is queried and not taken
    // from count_.
    if (auto begun = db.exec("BEGIN"); !begun) return std::unexpected(begun.error());
    Stats s;
    auto total = db.first_row(core::sqlite::only_int64, "SELECT count(*) FROM documents");
    auto types = db.rows(read_count, "SELECT doc_type, count(*) FROM documents GROUP BY doc_type ORDER BY doc_type");
    auto sources =
        db.rows(read_count, "SELECT source_type, count(*) FROM documents GROUP BY source_type ORDER BY source_type");
    (void)db.exec("COMMIT");
    // Checked after the COMMIT, as in list, so that no failure leaves the transaction open on a
    // connection others will lease.
    if (!total) return std::unexpected(total.error());
    if (!types) return std::unexpected(types.error());
    if (!sources) return std::unexpected(sources.error());
    s.total = total->value_or(0);
    s.by_doc_type = std::move(*types);
    s.by_source_type = std::move(*sources);
    return s;
  });
}

}  // namespace thinkrel::knowledge
