// The knowledge server's benchmark tool, used by knowledge_bench.sh.
//   fill <db> <count>               documents of a made-up vocabulary, through the server's own store code
//   words <count>                   words of that vocabulary, of middling frequency: the queries
//   compare <port> <ca> <token> <db> <rounds> <word>...
//                                   in turns: the server's search statement on the file directly, and GET
//                                   /api/search and GET /health on one kept-alive connection: p50 and p99 in µs
//   files <dir> <count>             inbox files of the same vocabulary
//   fts <dir> <db>                  the files' texts into FTS5 in one transaction: files per second
//   inbox <port> <ca> <from> <inbox> <count>
//                                   the files moved into the inbox, until /health counts them: files per second
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/companion/percentiles.hpp"
#include "core/base/files.hpp"
#include "core/net/client.hpp"
#include "core/sqlite/database.hpp"
#include "core/sqlite/fts5_snippet.hpp"
#include "core/sqlite/store.hpp"
#include "core/sqlite/transaction.hpp"
#include "knowledge-server/fts_query.hpp"
#include "knowledge-server/store.hpp"
#include "knowledge-server/text_file.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using thinkrel::knowledge::NewDocument;

int die(const std::string& why) {
  std::fprintf(stderr, "knowledge_tool: %s\n", why.c_str());
  return 1;
}

// 20 000 made-up words, drawn with a Zipf-like skew, as the words of real text are.
class Vocabulary {
 public:
  Vocabulary() : rng_(7) {
    const char* syllables[] = {"ka", "lo", "mi", "ren", "tu", "sa", "vel", "dor", "in", "qua", "bri", "on", "ex", "ly", "pha", "zu"};
    for (int i = 0; words_.size() < 20000; ++i) {
      std::string w;
      for (int n = i; ; n /= 16) {
        w += syllables[n % 16];
        if (n < 16) break;
      }
      words_.push_back(w);
    }
    std::vector<double> weights;
    for (std::size_t i = 0; i < words_.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
    pick_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }
  std::string text(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      if (i) out += (i % 12 == 0) ? ".\n" : " ";
      out += words_[pick_(rng_)];
    }
    return out;
  }
  const std::string& word(std::size_t rank) const { return words_[rank]; }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> words_;
  std::discrete_distribution<std::size_t> pick_;
};

std::string body(Vocabulary& v, int i) { return "# " + v.text(4) + " " + std::to_string(i) + "\n\n" + v.text(90) + "\n"; }

int fill(const fs::path& db, int count) {
  auto store = thinkrel::knowledge::KnowledgeStore::open(db);
  if (!store) return die(store.error().chain());
  Vocabulary v;
  for (int i = 0; i < count;) {
    std::vector<NewDocument> batch;
    for (int n = 0; n < 5000 && i < count; ++n, ++i) {
      NewDocument d = thinkrel::knowledge::document_for("doc" + std::to_string(i) + ".md", body(v, i), "upload");
      d.tags = {"t" + std::to_string(i % 10)};
      batch.push_back(std::move(d));
    }
    if (auto added = (*store)->add_all(std::move(batch)); !added) return die(added.error().chain());
  }
  return 0;
}

core::Result<core::net::HttpClient> client_for(const std::string& ca) {
  auto pem = core::files::read_file(ca);
  if (!pem) return std::unexpected(pem.error());
  return core::net::HttpClient::create(core::net::Trust::pinned(*pem), 1);
}

double since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// In turns, so that whatever else the machine does weighs on all three alike:
// the statement on the file, then GET /api/search and GET /health on one
// kept-alive connection.
int compare(int port, const std::string& ca, const std::string& token, const fs::path& db, int rounds,
            const std::vector<std::string>& words) {
  auto conn = core::sqlite::open_store({.path = db, .mode = core::sqlite::OpenMode::read_only, .journal_mode = std::nullopt});
  if (!conn) return die(conn.error().chain());
  if (auto snippets = core::sqlite::add_fts5_snippet(*conn); !snippets) return die(snippets.error().message());
  auto client = client_for(ca);
  if (!client) return die(client.error().message());
  const std::string base = "https://localhost:" + std::to_string(port);
  std::vector<double> sqlite_us, search_us, health_us;
  for (int r = 0; r < rounds; ++r) {
    const auto& w = words[static_cast<std::size_t>(r) % words.size()];
    auto t0 = Clock::now();
    // The rows read whole, as the server reads them.
    auto rows = conn->rows(
        [](const core::sqlite::Statement& s) -> core::Result<std::string> {
          std::string all;
          for (int c = 0; c < 13; ++c) all += s.column_optional_text(c).value_or(std::nullopt).value_or("");
          return all;
        },
        thinkrel::knowledge::kSearchSql, thinkrel::knowledge::match_expression(w), std::string(), std::int64_t{50});
    if (!rows) return die(rows.error().chain());
    sqlite_us.push_back(since(t0));
    core::net::HttpRequest search{.url = base + "/api/search?limit=50&q=" + w};
    search.bearer(token);
    t0 = Clock::now();
    auto a = client->send(search);
    search_us.push_back(since(t0));
    t0 = Clock::now();
    auto h = client->send(core::net::HttpRequest{.url = base + "/health"});
    health_us.push_back(since(t0));
    if (!a || a->status != 200 || !h || h->status != 200) return die("a request failed");
  }
  bench::print_percentiles("sqlite", sqlite_us);
  bench::print_percentiles("search", search_us);
  bench::print_percentiles("health", health_us);
  return 0;
}

int files(const fs::path& dir, int count) {
  Vocabulary v;
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i)
    if (auto w = core::files::write_atomic(dir / ("note" + std::to_string(i) + ".md"), body(v, i), 0644); !w)
      return die(w.error().chain());
  return 0;
}

int fts(const fs::path& dir, const fs::path& db) {
  auto conn = core::sqlite::open_store({.path = db, .synchronous = "NORMAL",
                                        .schema = "CREATE VIRTUAL TABLE IF NOT EXISTS t USING fts5(title, content, "
                                                  "tokenize='unicode61 remove_diacritics 2')"});
  if (!conn) return die(conn.error().chain());
  const auto t0 = Clock::now();
  int n = 0;
  auto done = core::sqlite::transaction(*conn, [&]() -> core::Status {
    for (const auto& entry : fs::directory_iterator(dir)) {
      auto text = core::files::read_file(entry.path());
      if (!text) return std::unexpected(text.error());
      if (auto ran = conn->run_cached("INSERT INTO t (title, content) VALUES (?1, ?2)", entry.path().filename().string(), *text); !ran)
        return ran;
      ++n;
    }
    return {};
  });
  if (!done) return die(done.error().chain());
  std::printf("%.0f\n", n / std::chrono::duration<double>(Clock::now() - t0).count());
  return 0;
}

int inbox(int port, const std::string& ca, const fs::path& from, const fs::path& to, int count) {
  auto client = client_for(ca);
  if (!client) return die(client.error().message());
  const core::net::HttpRequest health{.url = "https://localhost:" + std::to_string(port) + "/health"};
  const auto t0 = Clock::now();
  for (const auto& entry : fs::directory_iterator(from)) fs::rename(entry.path(), to / entry.path().filename());
  for (;;) {
    auto h = client->send(health);
    if (h && h->status == 200 && h->json().value_or(core::json::Json::object()).value("documents", 0) >= count) break;
    if (Clock::now() - t0 > std::chrono::minutes(2)) return die("the inbox did not import every file within 2 minutes");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("%.0f\n", count / std::chrono::duration<double>(Clock::now() - t0).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  const auto rest = [&](std::size_t from) { return std::vector<std::string>(a.begin() + static_cast<long>(from), a.end()); };
  if (a.size() == 3 && a[0] == "fill") return fill(a[1], std::stoi(a[2]));
  if (a.size() == 2 && a[0] == "words") {
    Vocabulary v;
    for (int i = 0; i < std::stoi(a[1]); ++i) std::printf("%s\n", v.word(static_cast<std::size_t>(200 + i * 37)).c_str());
    return 0;
  }
  if (a.size() >= 7 && a[0] == "compare") return compare(std::stoi(a[1]), a[2], a[3], a[4], std::stoi(a[5]), rest(6));
  if (a.size() == 3 && a[0] == "files") return files(a[1], std::stoi(a[2]));
  if (a.size() == 3 && a[0] == "fts") return fts(a[1], a[2]);
  if (a.size() == 6 && a[0] == "inbox") return inbox(std::stoi(a[1]), a[2], a[3], a[4], std::stoi(a[5]));
  return die("unknown command; see the head of bench/knowledge_tool.cpp");
}
