#pragma once
// The knowledge base: knowledge.db, SQLite in WAL mode with an FTS5 index
// over title and content. Every write goes through the store's one writer
// and is answered only after the commit that holds it, so a document once
// acknowledged survives a kill; reads run on read-only connections of their
// own and never wait for the writer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/sqlite/reader_pool.hpp"
#include "core/sqlite/writer.hpp"
#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {

// The tables, also for tools that fill a file of the same layout.
extern const std::string_view kSchema;
// The search: ?1 the match expression, ?2 the project ('' for none), ?3 the
// limit. Shared with the benchmark that runs it on the file directly.
extern const std::string_view kSearchSql;

// The most a search or a list answers at once.
inline constexpr std::int64_t kMaxRows = 1000;

struct SearchPage {
  std::vector<Document> results;
  // What the results take, as counted against the search's bound.
  std::size_t bytes = 0;
  bool cut = false;
  // The search's time ran out: `results` are the best ones read by then
  // (possibly none), and `cut` is set too.
  bool out_of_time = false;
};

// How long one search may work, on a monotonic clock. Ranking goes over every
// place of every searched word, and a base of large documents that repeat a
// word holds millions of them: past the limit a search answers the results
// it read by then.
struct SearchTime {
  const core::Clock* clock = &core::SteadyClock::instance();
  std::chrono::milliseconds limit = std::chrono::seconds(5);
};

class KnowledgeStore {
 public:
  // Opens or creates the file (0600, and its side files) and its schema.
  static core::Result<std::shared_ptr<KnowledgeStore>> open(const std::filesystem::path& file,
                                                            const core::Clock& clock = core::SystemClock::instance(),
                                                            SearchTime search_time = {});
  ~KnowledgeStore() { close(); }
  KnowledgeStore(const KnowledgeStore&) = delete;
  KnowledgeStore& operator=(const KnowledgeStore&) = delete;

  // Commits what is queued; later writes fail.
  void close() {
    if (writer_) writer_->close();
  }

  // Stores the documents in one commit, each unless its text is in its
  // project already: the outcomes come back in order.
  core::Result<std::vector<AddOutcome>> add_all(std::vector<NewDocument> docs);
  core::Result<AddOutcome> add(NewDocument doc);
  // False when there was no such document.
  core::Result<bool> remove(std::string_view id);

  core::Result<std::optional<Document>> get(std::string_view id);
  // The page of documents that pass the filter, newest first, and how many pass.
  core::Result<std::pair<std::vector<Document>, std::int64_t>> list(const DocumentFilter& filter);
  // The best `limit` matches of the text's words: global documents, and with
  // a project that project's isolated ones too.
  // As many of them as fit in `answer_bytes` of results (a title may be a
  // whole heading line of megabytes); `cut` when one was left out for that.
  // Those read within the search's time, `out_of_time` when it ran out.
  core::Result<SearchPage> search(std::string_view text, std::int64_t limit, const std::optional<std::string>& project,
                                  std::size_t answer_bytes);
  core::Result<std::vector<std::string>> tags();
  core::Result<std::vector<std::string>> projects();
  core::Result<Stats> stats();
  // The number of documents, kept by the writer: no query.
  std::int64_t count() const { return count_.load(); }
  std::chrono::milliseconds search_limit() const { return search_time_.limit; }

 private:
  KnowledgeStore(core::sqlite::StoreOptions readers, const core::Clock& clock, SearchTime search_time);

  template <class Use>
  auto read(Use use) -> decltype(use(std::declval<core::sqlite::Database&>()));

  std::unique_ptr<core::sqlite::Writer> writer_;
  core::sqlite::ReaderPool readers_;
  const core::Clock& clock_;
  SearchTime search_time_;
  std::atomic<std::int64_t> count_{0};
};

// Unix milliseconds as "2026-03-07T09:30:00.000Z".
std::string iso_time(std::int64_t unix_ms);

}  // namespace thinkrel::knowledge
