// The search route and the MCP search tool when a search runs out of time:
// a 503 (a tool error) with a text that says so when nothing was read in
// time, the best results read by then with the cut said otherwise. The
// search looks at its clock as it starts, after each row it reads, and as
// SQLite works (every thousand steps). And searches past the ones that may
// read at once, which wait for a turn up to that time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "core/testing/temp_env.hpp"
#include "knowledge-server/routes.hpp"
#include "knowledge-server/text_file.hpp"

namespace thinkrel::knowledge {
namespace {

using core::json::Json;

TEST(KnowledgeSearchTime, RouteAndToolSayTheSearchRanOutOfTime) {
  const std::string none =
      "the search took longer than 1 s and was stopped before it found a result; narrow it with more words or a project";
  struct Case {
    const char* name;
    int documents;
    std::int64_t step;  // ms the clock moves each time the search looks at it
    int status;
    std::size_t results;
    std::string text;  // the error, or the note
  } const cases[] = {
      {"in time", 5, 0, 200, 5, ""},
      // Ranking 400 matches takes SQLite past its first look.
      {"while ranking", 400, 5000, 503, 0, none},
      // Five small rows take SQLite fewer steps than that: only the search's own looks.
      {"between rows", 5, 400, 200, 3,
       "the search was stopped after 1 s; these are the best 3 results read by then; narrow the search for the others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::TempDir dir;
    core::TickingClock clock(c.step);
    auto store = KnowledgeStore::open(dir.path() / "knowledge.db", core::SystemClock::instance(),
                                      SearchTime{.clock = &clock, .limit = std::chrono::seconds(1)});
    ASSERT_TRUE(store) << store.error().chain();
    std::vector<NewDocument> docs;
    for (int i = 0; i < c.documents; ++i)
      docs.push_back(document_for(std::to_string(i) + ".md", "pear " + std::to_string(i), "upload"));
    ASSERT_TRUE((*store)->add_all(std::move(docs)));
    auto inbox = Inbox::open(dir.path() / "inbox", **store);
    ASSERT_TRUE(inbox) << inbox.error().chain();
    Services services{.store = **store, .inbox = **inbox};
    core::companion::Workers workers(1), imports(1);
    const auto router = make_router(services, workers, imports);

    std::promise<core::net::Response> answered;
    router.handle(core::net::Request{.method = "GET", .path = "/api/search", .query = "q=pear&limit=1000"},
                  core::net::Responder([&](core::net::Response r) { answered.set_value(std::move(r)); }));
    const auto response = answered.get_future().get();
    EXPECT_EQ(response.status, c.status);
    const Json body = Json::parse(response.body);
    if (c.status == 200) {
      EXPECT_EQ(body["results"].size(), c.results);
      EXPECT_EQ(body.value("truncated", false), !c.text.empty());
      EXPECT_EQ(body.value("note", ""), c.text);
    } else {
      EXPECT_EQ(body, (Json{{"error", c.text}}));
    }

    auto tool = mcp_tools(services).front().call(Json{{"query", "pear"}, {"limit", 1000}});
    if (c.status == 200) {
      ASSERT_TRUE(tool) << tool.error().message();
      ASSERT_TRUE(tool->is_string()) << *tool;  // the answer's text
      const Json found = Json::parse(tool->get<std::string>());
      EXPECT_EQ(found["results"].size(), c.results);
      EXPECT_EQ(found.value("note", ""), c.text);
    } else {
      ASSERT_FALSE(tool);
      EXPECT_EQ(tool.error().message(), c.text);
    }
    // The reader a stopped search gave back serves the next read.
    auto stats = (*store)->stats();
    ASSERT_TRUE(stats) << stats.error().chain();
    EXPECT_EQ(stats->total, c.documents);
  }
}

// A clock that holds whoever reads it until it is let go: a search that
// reads it as it starts keeps its turn meanwhile.
class HeldClock final : public core::Clock {
 public:
  std::int64_t now_ms() const override {
    std::unique_lock lock(mutex_);
    ++readers_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    return 0;
  }
  void wait_for_readers(int n) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return readers_ >= n; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int readers_ = 0;
  bool open_ = false;
};

TEST(KnowledgeSearchTime, SearchesPastTheOnesAtOnceWaitForATurn) {
  core::testing::TempDir dir;
  HeldClock clock;
  auto store = KnowledgeStore::open(dir.path() / "knowledge.db", core::SystemClock::instance(),
                                    SearchTime{.clock = &clock, .limit = std::chrono::milliseconds(200)});
  ASSERT_TRUE(store) << store.error().chain();
  ASSERT_TRUE((*store)->add(document_for("pear.md", "pear", "upload")));
  auto inbox = Inbox::open(dir.path() / "inbox", **store);
  ASSERT_TRUE(inbox) << inbox.error().chain();
  Services services{.store = **store, .inbox = **inbox};
  core::companion::Workers workers(kReadsAtOnce + 2), imports(1);
  const auto router = make_router(services, workers, imports);
  const auto search = [&] {
    auto answered = std::make_shared<std::promise<core::net::Response>>();
    router.handle(core::net::Request{.method = "GET", .path = "/api/search", .query = "q=pear"},
                  core::net::Responder([answered](core::net::Response r) { answered->set_value(std::move(r)); }));
    return answered->get_future();
  };

  std::vector<std::future<core::net::Response>> reading;
  for (int i = 0; i < kReadsAtOnce; ++i) reading.push_back(search());
  clock.wait_for_readers(kReadsAtOnce);
  // No turn comes free within the search's time.
  const auto refused = search().get();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(Json::parse(refused.body), (Json{{"error", "too many searches and reads under way for 200 ms; try again in a moment"}}));
  // One that waits gets its turn when the others end.
  reading.push_back(search());
  clock.let_go();
  for (auto& r : reading) {
    const auto answer = r.get();
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(Json::parse(answer.body)["results"].size(), 1u) << answer.body;
  }
}

}  // namespace
}  // namespace thinkrel::knowledge
