// The memory server's benchmark tool, used by memory_bench.sh.
//   fill <database url> <count>   memories of made-up words, the schema made as the server makes it
//   words <count>                 words of middling frequency among them: the queries
//   direct <database url> <rounds> <word>...
//                                 the server's listing with a search, through libpq directly: p50 and p99 in µs
//   http <port> <ca> <token> <rounds> <word>...
//                                 GET /memories?search= and GET /health in turns on one kept-alive connection
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/companion/percentiles.hpp"
#include "core/base/files.hpp"
#include "core/net/client.hpp"
#include "core/pg/connection.hpp"
#include "memory-server/memories.hpp"
#include "memory-server/schema.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int die(const std::string& why) {
  std::fprintf(stderr, "memory_tool: %s\n", why.c_str());
  return 1;
}

constexpr int kWords = 8000;

// Word n of the made-up vocabulary: its digits in base 12 spelt as syllables.
std::string word(int n) {
  static const char* syllables[] = {"ba", "ke", "ri", "mo", "tu", "las", "nem", "or", "vi", "da", "sul", "fen"};
  std::string w;
  do {
    w += syllables[n % 12];
    n /= 12;
  } while (n > 0);
  return w;
}

// A memory's text: words drawn log-uniformly by rank, so that a few are
// everywhere and most are rare, as in real text.
std::string text(std::mt19937_64& rng, int words) {
  std::uniform_real_distribution<double> u(0.0, std::log(static_cast<double>(kWords)));
  std::string out;
  for (int i = 0; i < words; ++i) out += (i ? " " : "") + word(static_cast<int>(std::exp(u(rng))) - 1);
  return out;
}

int fill(const std::string& url, int count) {
  auto db = core::pg::Connection::open(url);
  if (!db) return die(db.error().message());
  if (auto made = neurovel::make_schema(*db); !made) return die(made.error().message());
  std::mt19937_64 rng(11);
  const char* types[] = {"note", "decision", "tool_call", "file_edit"};
  for (int i = 0; i < count;) {
    core::json::Json batch = core::json::Json::array();
    for (int n = 0; n < 2000 && i < count; ++n, ++i) batch.push_back({{"c", text(rng, 40)}, {"t", types[i % 4]}});
    auto done = db->query(
        "INSERT INTO memories (type, content, project, session_id) SELECT value->>'t', value->>'c', 'bench', "
        "'s' || (random() * 500)::int FROM json_array_elements($1::json)",
        {core::json::compact(batch)});
    if (!done) return die(done.error().message());
  }
  if (auto a = db->execute("VACUUM ANALYZE memories"); !a) return die(a.error().message());
  return 0;
}

int direct(const std::string& url, int rounds, const std::vector<std::string>& words) {
  auto db = core::pg::Connection::open(url);
  if (!db) return die(db.error().message());
  std::vector<double> us;
  for (int r = 0; r < rounds; ++r) {
    neurovel::MemoryFilter f;
    f.search = words[static_cast<std::size_t>(r) % words.size()];
    auto t0 = Clock::now();
    auto page = neurovel::list_memories(*db, f);
    if (!page) return die(page.error().message);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  bench::print_percentiles("direct", us);
  return 0;
}

int http(int port, const std::string& ca, const std::string& token, int rounds, const std::vector<std::string>& words) {
  auto pem = core::files::read_file(ca);
  if (!pem) return die(pem.error().message());
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(*pem), 1);
  if (!client) return die(client.error().message());
  const std::string base = "https://localhost:" + std::to_string(port);
  std::vector<double> search_us, health_us;
  for (int r = 0; r < rounds; ++r) {
    core::net::HttpRequest search{.url = base + "/memories?search=" + words[static_cast<std::size_t>(r) % words.size()] +
                                         "&limit=50&offset=0"};
    search.bearer(token);
    core::net::HttpRequest health{.url = base + "/health"};
    auto t0 = Clock::now();
    auto a = client->send(search);
    auto t1 = Clock::now();
    auto h = client->send(health);
    auto t2 = Clock::now();
    if (!a || a->status != 200 || !h || h->status != 200) return die("a request failed: " + (a ? a->body : a.error().message()));
    search_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    health_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  bench::print_percentiles("search", search_us);
  bench::print_percentiles("health", health_us);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  auto rest = [&](std::size_t from) { return std::vector<std::string>(a.begin() + static_cast<long>(from), a.end()); };
  if (a.size() == 3 && a[0] == "fill") return fill(a[1], std::stoi(a[2]));
  if (a.size() == 2 && a[0] == "words") {
    for (int i = 0; i < std::stoi(a[1]); ++i) std::printf("%s\n", word(40 + 7 * i).c_str());
    return 0;
  }
  if (a.size() >= 4 && a[0] == "direct") return direct(a[1], std::stoi(a[2]), rest(3));
  if (a.size() >= 6 && a[0] == "http") return http(std::stoi(a[1]), a[2], a[3], std::stoi(a[4]), rest(5));
  return die("usage: fill <url> <count> | words <count> | direct <url> <rounds> <word>... | "
             "http <port> <ca> <token> <rounds> <word>...");
}
