// The fake peer answers from its table and records what it received, over
// plain HTTP and over HTTPS with its own certificate.

#include "tests/fakes/fake_peer.hpp"

#include <gtest/gtest.h>

#include "core/net/client.hpp"

namespace fakes {
namespace {

using namespace std::chrono_literals;

// The peer's PEM decides the trust: a plain HTTP peer has none and gets the system roots, while an
// HTTPS peer presents its own certificate, which the client has to be given.
core::net::HttpClient client_for(const FakePeer& peer) {
  auto trust = peer.cert_pem().empty() ? core::net::Trust::system_roots() : core::net::Trust::pinned(peer.cert_pem());
  return core::net::HttpClient::create(trust).value();
}

class FakePeerOver : public ::testing::TestWithParam<Scheme> {};

TEST_P(FakePeerOver, AnswersFromTheTableAndRecordsEachRequest) {
  // Both routes share one path and differ in method, so the status shows which was picked. The
  // escaped slash stays escaped in the table.
  auto peer = FakePeer::start({{"POST", "/x/a%2Fb", 201, {{"X-Kind", "fake"}}, R"({"ok":1})"},
                               {"GET", "/x/a%2Fb", 500, {}, "boom"}},
                              GetParam());
  ASSERT_TRUE(peer) << peer.error().chain();
  auto client = client_for(**peer);

  core::net::HttpRequest post;
  post.method = "POST";
  post.url = (*peer)->base_url() + "/x/a%2Fb?q=1&r";
  post.header("Authorization", "token t1").header("Content-Type", "application/json");
  post.body = R"({"n":2})";
  auto posted = client.send(post);
  ASSERT_TRUE(posted) << posted.error().chain();
  EXPECT_EQ(posted->status, 201);
  // Sent as X-Kind and looked up in lower case, so the lookup must ignore case.
  EXPECT_EQ(posted->header("x-kind"), "fake");
  EXPECT_EQ(posted->body, R"({"ok":1})");

  struct Case {
    std::string method, path;
    int status;
  };
  // GET picks the second route; an unescaped slash or an unlisted method matches none. A 404 or
  // 500 is still an answer, so send succeeds.
  for (const Case& c : std::vector<Case>{{"GET", "/x/a%2Fb", 500}, {"GET", "/x/a/b", 404}, {"DELETE", "/x/a%2Fb", 404}}) {
    core::net::HttpRequest req;
    req.method = c.method;
    req.url = (*peer)->base_url() + c.path;
    auto answer = client.send(req);
    ASSERT_TRUE(answer) << answer.error().chain();
    EXPECT_EQ(answer->status, c.status) << c.method << " " << c.path;
  }

  // One POST plus the three cases above. They were sent one after another, so the indices follow
  // that order, and the two unmatched requests count too.
  auto seen = (*peer)->wait_for(4);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  // The recorded target keeps the query, which played no part in matching the route.
  EXPECT_EQ(seen[0].target, "/x/a%2Fb?q=1&r");
  ASSERT_NE(seen[0].header("authorization"), nullptr);
  EXPECT_EQ(*seen[0].header("authorization"), "token t1");
  EXPECT_EQ(seen[0].body, R"({"n":2})");
  EXPECT_EQ(seen[2].target, "/x/a/b");
  EXPECT_EQ(seen[3].method, "DELETE");
}

INSTANTIATE_TEST_SUITE_P(Schemes, FakePeerOver, ::testing::Values(Scheme::http, Scheme::https),
                         [](const auto& info) { return info.param == Scheme::http ? "http" : "https"; });

TEST(FakePeer, DelaysOrNeverAnswers) {
  auto peer = FakePeer::start({{"GET", "/slow", 200, {}, "late", 300ms}, {"GET", "/never", 200, {}, "", 0ms, true}});
  ASSERT_TRUE(peer) << peer.error().chain();
  auto client = client_for(**peer);

  // Taken before the send, so the measured time includes the whole 300 ms delay.
  const auto start = std::chrono::steady_clock::now();
  core::net::HttpRequest slow;
  slow.url = (*peer)->base_url() + "/slow";
  auto late = client.send(slow);
  ASSERT_TRUE(late) << late.error().chain();
  EXPECT_EQ(late->body, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  core::net::HttpRequest never;
  never.url = (*peer)->base_url() + "/never";
  never.timeout = 500ms;
  EXPECT_FALSE(client.send(never));
  // The request that timed out was still received and recorded, next to the slow one.
  EXPECT_EQ((*peer)->requests().size(), 2u);
}

}  // namespace
}  // namespace fakes
