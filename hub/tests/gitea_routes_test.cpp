// The Gitea settings, the repository and issue proxy, and the webhook.

#include "outgoing_fixture.hpp"

namespace pellmoor::server {
namespace {

using core::testing::CapturedOutput;
using testing::StreamFrames;
using testing::without_times;

// The one token configure() stores, so finding this text in the output or in a stream frame proves
// a leak.
constexpr const char* kGiteaToken = "gitea-secret-77";

// Drives the hub over HTTP and reads the effects back from the recorded events, the stream and the
// captured output. Tests that expect a fetch point configure() at a fake Gitea first.
class GiteaApi : public testing::HubTest {
 protected:
  // The url and org are pasted into the JSON unescaped, so they must hold no quotes or
  // backslashes. A failed ASSERT here leaves only this helper; the calling test runs on.
  void configure(const std::string& url, const std::string& org = "acme") {
    ASSERT_EQ(call("POST", "/gitea/configure",
                   R"({"url":")" + url + R"(","token":")" + kGiteaToken + R"(","org":")" + org + "\"}")
                  .body,
              R"({"ok":true})");
  }
  // The payloads of the recorded events, oldest first.
  std::vector<std::string> event_payloads() {
    std::vector<std::string> out;
    const auto events = testing::json_of(call("GET", "/events/recent").body);
    // Each entry is the type, a space and the compact payload, so one vector comparison checks
    // types, payloads and order together.
    for (const auto& e : events)
      out.push_back(e["hook_event_type"].get<std::string>() + " " + core::json::compact(e["payload"]));
    return out;
  }
  // Posts to the webhook; `auth` is the whole Authorization value, none when empty.
  core::net::HttpResponse deliver(const std::string& body, const std::string& auth) {
    core::net::HttpRequest req;
    req.method = "POST";
    req.url = url("/webhooks/gitea");
    if (!auth.empty()) req.header("Authorization", auth);
    req.header("Content-Type", "application/json");
    req.body = body;
    return client->send(req).value();
  }
};

TEST_F(GiteaApi, ConfigurationIsStoredWholeAndNeverShowsTheToken) {
  EXPECT_EQ(call("GET", "/gitea/config").status, 404);
  // Capturing starts before the first configure, so that whatever it logs is searched for the
  // token too.
  CapturedOutput output;
  configure("http://g1", "o1");
  configure("http://g2", "o2");
  auto config = call("GET", "/gitea/config");
  EXPECT_EQ(config.status, 200);
  // The second call replaced both values: nothing of o1 or g1 is left, and the answer has no token
  // member.
  EXPECT_EQ(config.body, R"({"org":"o2","url":"http://g2"})");
  EXPECT_TRUE(testing::logged(output, "[gitea] configured org=o2 url=http://g2"));
  EXPECT_EQ(event_payloads(), (std::vector<std::string>{R"(gitea.configured {"org":"o1","url":"http://g1"})",
                                                        R"(gitea.configured {"org":"o2","url":"http://g2"})"}));
  output.restore();
  EXPECT_EQ((output.out() + output.err()).find(kGiteaToken), std::string::npos);
}

TEST_F(GiteaApi, ReposAndIssuesAreFetchedWithTheTokenAndCounted) {
  // Seven elements give the count of 7 in the event below. The last one has b before a, and the
  // hub's answer has a before b, which shows that the body is parsed and written anew.
  std::string seven = "[1,2,3,4,5,6,{\"b\":1,\"a\":2}]";
  auto gitea = testing::fake({
      {"GET", "/api/v1/orgs/acme/repos", 200, {}, seven},
      {"GET", "/api/v1/repos/o%20w/a%2Fb%3F%23%25/issues", 401, {}, R"({"message":"bad token"})"},
  });
  ASSERT_TRUE(gitea);
  // The stream is opened before configure(), so the configured event is the first of the three
  // frames awaited at the end.
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  CapturedOutput output;
  configure(gitea->base_url());

  auto repos = call("GET", "/gitea/repos");
  EXPECT_EQ(repos.status, 200);
  EXPECT_EQ(repos.body, "[1,2,3,4,5,6,{\"a\":2,\"b\":1}]");
  // The query decodes to owner "o w" and repo "a/b?#%". Each must be encoded again as one path
  // segment: a bare slash would name another path, and a bare question mark would begin the query
  // too early.
  auto issues = call("GET", "/gitea/issues?owner=o+w&repo=a%2Fb%3F%23%25");
  // Gitea's 401 is not passed on as a status: the caller gets 200 with Gitea's body. That body is
  // an object, not a list, so the event counts 0 issues.
  EXPECT_EQ(issues.status, 200);
  EXPECT_EQ(issues.body, R"({"message":"bad token"})");

  auto seen = gitea->wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/v1/orgs/acme/repos?limit=50");
  EXPECT_EQ(seen[1].target, "/api/v1/repos/o%20w/a%2Fb%3F%23%25/issues?state=open&type=issues&limit=50");
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.body, "");
    ASSERT_NE(r.header("authorization"), nullptr);
    EXPECT_EQ(*r.header("authorization"), std::string("token ") + kGiteaToken);
  }
  EXPECT_EQ(event_payloads(), (std::vector<std::string>{
                                  R"(gitea.configured {"org":"acme","url":")" + gitea->base_url() + "\"}",
                                  R"(gitea.repos_fetched {"count":7,"org":"acme"})",
                                  R"(gitea.issues_fetched {"count":0,"owner":"o w","repo":"a/b?#%"})",
                              }));
  // Each recorded event also went out on the stream; none carries the token.
  auto sent = frames.wait(3);
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& f : sent) EXPECT_EQ(f.find(kGiteaToken), std::string::npos) << f;
  output.restore();
  EXPECT_EQ((output.out() + output.err()).find(kGiteaToken), std::string::npos);
}

TEST_F(GiteaApi, RefusalsSendNothing) {
  auto gitea = testing::fake({});
  ASSERT_TRUE(gitea);
  EXPECT_EQ(call("GET", "/gitea/repos").status, 428);
  EXPECT_EQ(call("GET", "/gitea/issues?owner=a&repo=b").status, 428);
  // Configuring accepts ".." as the organisation; the refusal comes when the repositories are
  // asked for.
  configure(gitea->base_url(), "..");
  struct Case {
    std::string path;
    int status;
  };
  // A dot segment could change the path: /api/v1/repos/../r/issues resolves to /api/v1/r/issues.
  // An empty owner and an absent one are refused alike.
  for (const Case& c : std::vector<Case>{{"/gitea/repos", 400},
                                          {"/gitea/issues?owner=..&repo=r", 400},
                                          {"/gitea/issues?owner=o&repo=.", 400},
                                          {"/gitea/issues?owner=&repo=r", 400},
                                          {"/gitea/issues?repo=r", 400}}) {
    auto r = call("GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
  }
  // The peer was reachable and configured, so an empty list means the names were refused before
  // any request went out.
  EXPECT_TRUE(gitea->requests().empty());
}

// Long enough for the answer that comes at once, short beside the default.
using GiteaShortLimit = testing::WithOutgoingLimit<GiteaApi, 1000>;

TEST_F(GiteaShortLimit, UnusableAnswersAre502) {
  // The first route answers 200 with a body that is not JSON; the second is expected to run into
  // the time limit.
  auto gitea = testing::fake({{"GET", "//api/v1/orgs/acme/repos", 200, {}, "<html>login</html>"},
                              {"GET", "//api/v1/repos/o/r/issues", 200, {}, "[]", {}, true}});
  ASSERT_TRUE(gitea);
  // The trailing slash is kept when the path is appended, hence the double slash in both routes.
  configure(gitea->base_url() + "/");
  CapturedOutput output;
  EXPECT_EQ(call("GET", "/gitea/repos").status, 502);
  EXPECT_TRUE(testing::logged(output, "gitea_get_repos parse: "));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("GET", "/gitea/issues?owner=o&repo=r").status, 502);
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the call waited for the limit instead of failing early for another
  // reason.
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the limit given to the hub was not used";
  EXPECT_TRUE(testing::logged(output, "gitea_get_issues fetch: "));
  // Both requests reached the peer, so neither 502 comes from a failed connection.
  EXPECT_EQ(gitea->requests().size(), 2u);
}

TEST_F(GiteaApi, WebhookNeedsTheTokenAndTurnsIssuesIntoBoardUpdates) {
  StreamFrames frames;
  auto ws = open_stream(frames);
  ASSERT_TRUE(ws);
  // The second label has no name and is left out, so the frame lists only "bug".
  const std::string full =
      R"({"action":"opened","issue":{"number":12,"title":"T","body":"B","labels":[{"name":"bug"},{"id":3}],)"
      R"("assignees":[{"login":"ann"}],"html_url":"H","updated_at":"D"},"repository":{"name":"r"}})";
  const std::string bearer = "Bearer " + tls.token;
  struct Case {
    std::string body, auth;
    int status;
    std::string frame;  // empty: nothing broadcast
  };
  // The end of a frame whose issue gives no usable values. Frames are compared as exact text, so
  // the order of members counts.
  const std::string empty_record =
      R"("repo":"","issue_number":0,"issue_title":"","issue_body":"","labels":[],"assignees":[],"html_url":"","updated_at":""}})";
  // The scheme is matched by case, so "bearer" is refused. An issue member decides whether
  // anything is broadcast, even when it is null; a body without one, or an array, gets 200 and no
  // frame. Values of the wrong type fall back: action 5 becomes "unknown", and the numbers 12.5
  // and "12" become 0.
  const std::vector<Case> cases{
      {full, "", 401, ""},
      {full, "Bearer wrong", 401, ""},
      {full, "bearer " + tls.token, 401, ""},
      {full, bearer, 200,
       R"({"type":"board_update","data":{"action":"opened","repo":"r","issue_number":12,"issue_title":"T","issue_body":"B",)"
       R"("labels":["bug"],"assignees":["ann"],"html_url":"H","updated_at":"D"}})"},
      {R"({"ref":"main","commits":[]})", bearer, 200, ""},
      {R"({"issue":null})", bearer, 200, R"({"type":"board_update","data":{"action":"unknown",)" + empty_record},
      {R"({"action":5,"issue":{"number":12.5},"repository":"r"})", bearer, 200,
       R"({"type":"board_update","data":{"action":"unknown",)" + empty_record},
      {R"({"action":"edited","issue":{"number":"12"}})", bearer, 200,
       R"({"type":"board_update","data":{"action":"edited",)" + empty_record},
      {R"([1,2])", bearer, 200, ""},
  };
  std::size_t expected_frames = 0;
  for (const auto& c : cases) {
    auto r = deliver(c.body, c.auth);
    EXPECT_EQ(r.status, c.status) << c.body << " / " << c.auth;
    EXPECT_EQ(r.body, "");
    // A marker event after each delivery shows whether the delivery broadcast anything.
    call("POST", "/events", R"({"source_app":"m","session_id":"","hook_event_type":"marker","payload":null})");
    // The total runs over all cases: three refusals leave 3 marker frames, then the full delivery
    // adds its update and a marker, making 5, with the update at index 3.
    expected_frames += c.frame.empty() ? 1 : 2;
    auto sent = frames.wait(expected_frames);
    // Must stop the test on a mismatch, because the index below relies on this size.
    ASSERT_EQ(sent.size(), expected_frames) << c.body;
    if (!c.frame.empty()) {
      EXPECT_EQ(sent[expected_frames - 2], c.frame) << c.body;
    }
    EXPECT_NE(sent.back().find("marker"), std::string::npos) << c.body;
  }
  // With a valid token, text that does not parse is 400, unlike JSON that merely has no issue.
  EXPECT_EQ(deliver("not json", bearer).status, 400);
}

}  // namespace
}  // namespace pellmoor::server
