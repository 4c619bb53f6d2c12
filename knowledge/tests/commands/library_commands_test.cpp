// Import, search, statistics and health as the knowledge server receives
// them, and how every command fails when the server or its identity is not
// what the app expects.

#include "core/tls/self_signed.hpp"
#include "knowledge/tests/commands/command_fixture.hpp"

namespace thinkrel::testing {
namespace {

using LibraryCommands = CommandFixture;

TEST_F(LibraryCommands, ImportGitSendsSixKeysInOrderWithDefaults) {
  serve({{"POST", "/api/git", 422, {}, R"({"error":"no such repository"})"}});
  struct Case {
    Json args;
    const char* body;
  } const cases[] = {
      {{{"url", "https://example.org/r.git"}},
       R"({"branch":"main","glob_pattern":"**/*.md","project":"","scope":"global","tags":[],"url":"https://example.org/r.git"})"},
      {{{"url", ""}, {"branch", ""}, {"project", nullptr}, {"globPattern", "*.txt"}, {"scope", "isolated"},
        {"tags", {"a", "b c"}}},
       R"({"branch":"","glob_pattern":"*.txt","project":"","scope":"isolated","tags":["a","b c"],"url":""})"},
  };
  // A failure status with a JSON body is the answer the page reads `error` from.
  for (const auto& c : cases) EXPECT_EQ(outcome("import_git", c.args), R"({"error":"no such repository"})");
  auto seen = received();
  // Must hold before the loop, which uses the same index for requests and cases.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].target, "/api/git");
    EXPECT_EQ(seen[i].body, cases[i].body);
    EXPECT_EQ(*seen[i].header("content-type"), "application/json");
    EXPECT_EQ(*seen[i].header("authorization"), "Bearer " + kToken);
  }
  // Without a url, or with tags as one string instead of a list, the command is refused before
  // anything is sent, as the unchanged count proves.
  EXPECT_FALSE(run("import_git", {{"branch", "main"}}));
  EXPECT_FALSE(run("import_git", {{"url", "u"}, {"tags", "a,b"}}));
  EXPECT_EQ(received().size(), seen.size());
}

TEST_F(LibraryCommands, SearchQueryIsFormEncoded) {
  serve({{"GET", "/api/search", 200, {}, R"({"results":[]})"}});
  // In form encoding a space becomes +, so a real + has to become %2B and & becomes %26: "rust &
  // c++" is sent as rust+%26+c%2B%2B. An empty query and a limit of 0 are sent as they are, an
  // absent limit becomes 50, and an empty project is left out.
  struct Case {
    Json args;
    const char* target;
  } const cases[] = {
      {{{"query", "rust & c++"}}, "/api/search?q=rust+%26+c%2B%2B&limit=50"},
      {{{"query", ""}, {"limit", 0}, {"project", ""}}, "/api/search?q=&limit=0"},
      {{{"query", "x"}, {"limit", 100}, {"project", "my proj"}}, "/api/search?q=x&limit=100&project=my+proj"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome("search_knowledge", c.args), R"({"results":[]})");
  auto seen = received();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].target, cases[i].target);
  // A limit must be a whole number.
  EXPECT_FALSE(run("search_knowledge", {{"query", "x"}, {"limit", 2.5}}));
}

TEST_F(LibraryCommands, PlainRoutesAndHealthWithoutToken) {
  serve({{"POST", "/api/scan-inbox", 200, {}, R"({"scanned":0,"imported":0,"skipped":0,"errors":[]})"},
         {"GET", "/api/tags", 200, {}, R"({"tags":["b","a"]})"},
         {"GET", "/api/stats", 500, {}, R"("broken")"},
         {"GET", "/api/projects", 200, {}, R"({"projects":[]})"},
         {"GET", "/health", 200, {}, R"({"documents":3})"}});
  // The order matters: requests are checked by position below, with health last. The statistics
  // route answers 500 with a JSON string, which is passed on like any other answer, because the
  // status does not decide whether a command fails.
  const std::pair<const char*, const char*> cases[] = {
      {"scan_inbox", R"({"scanned":0,"imported":0,"skipped":0,"errors":[]})"},
      {"get_tags", R"({"tags":["b","a"]})"},
      {"get_stats", R"("broken")"},
      {"get_projects", R"({"projects":[]})"},
      {"get_health", R"({"documents":3})"},
  };
  for (const auto& [name, answer] : cases) EXPECT_EQ(outcome(name), answer) << name;
  auto seen = received();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "POST");
  // The scan is a POST that takes no arguments and carries no body.
  EXPECT_TRUE(seen[0].body.empty());
  // The first four are the API routes; the fifth is health, which must go without the token.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(*seen[i].header("authorization"), "Bearer " + kToken);
  EXPECT_EQ(seen[4].target, "/health");
  EXPECT_EQ(seen[4].header("authorization"), nullptr);
}

TEST_F(LibraryCommands, MissingTokenStillSendsTheHeader) {
  serve({{"GET", "/api/tags", 200, {}, R"({"tags":[]})"}});
  // Only the token goes, the certificate stays, so the connection still works. A missing token is
  // no error to the app: the request is sent with an empty one and the server decides.
  std::filesystem::remove(sidecar_kit::tls::token_path(profile));
  EXPECT_EQ(outcome("get_tags"), R"({"tags":[]})");
  auto seen = received();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_NE(seen[0].header("authorization"), nullptr);
  // The server reads the value without its trailing blank.
  EXPECT_EQ(*seen[0].header("authorization"), "Bearer");
}

// How each kind of command fails, by what is wrong; the standard request
// (get_tags), the health check with its own client, and uploads.
TEST_F(LibraryCommands, FailuresByCause) {
  // Tags give an empty body and projects a body that is not JSON, both with status 200, so they
  // fail in decoding. The statistics and health routes end in timeouts.
  serve({{"GET", "/api/tags", 200, {}, ""},
         {"GET", "/api/projects", 200, {}, "not json"},
         {"GET", "/api/stats", 200, {}, "", 0ms, true},
         {"GET", "/health", 200, {}, "", 0ms, true}});
  // Errors quote the full address, port included, and the port differs from run to run.
  const std::string base = "https://localhost:" + std::to_string(peer->port());
  const auto upload = env.root() / "u.md";
  ASSERT_TRUE(core::files::write_atomic(upload, "u", 0644));
  const Json upload_args = {{"paths", {upload.string()}}};
  // With no files there is nothing to send, which separates errors in building the client from
  // errors in sending.
  const Json no_paths = {{"paths", Json::array()}};

  EXPECT_EQ(outcome("get_tags"), "error: error decoding response body");
  EXPECT_EQ(outcome("get_projects"), "error: error decoding response body");
  EXPECT_EQ(outcome("get_stats"), "error: error sending request for url (" + base + "/api/stats): operation timed out");
  EXPECT_EQ(outcome("get_health"), "error: error sending request for url (" + base + "/health): operation timed out");

  // Names the same hosts as the server's address, so the certificate itself is what does not
  // match.
  auto other = core::tls::generate_self_signed({"localhost", "127.0.0.1"});
  ASSERT_TRUE(other);
  // Taken after the requests above, which did reach the server.
  const std::size_t before = received().size();
  // The first two causes stop the client from being built, so every command reports the same text.
  // The last two let it be built and fail in the handshake, so the text names the address of the
  // route.
  struct Case {
    const char* what;
    std::optional<std::string> cert;  // none: no server.crt
    std::string error;                // of every command
  } const cases[] = {
      {"no identity yet", std::nullopt, "No such file or directory (os error 2)"},
      {"damaged certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "builder error"},
      // Only the system's roots, which do not know the server.
      {"empty certificate file", "", "error sending request for url (" + base + "/api/tags)"},
      {"another server's certificate", other->cert_pem, "error sending request for url (" + base + "/api/tags)"},
  };
  // Each case replaces or removes the certificate file between commands, with no new registration,
  // so the file has to be read again for each command.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.cert)
      ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::cert_path(profile), *c.cert));
    else
      std::filesystem::remove(sidecar_kit::tls::cert_path(profile));
    std::string health = c.error, uploaded = c.error;
    // Sending errors differ by command: health has its own route, and an upload puts the file's
    // name in front of the error.
    if (c.error.starts_with("error sending")) {
      health = "error sending request for url (" + base + "/health)";
      uploaded = "u.md: error sending request for url (" + base + "/api/upload)";
    }
    EXPECT_EQ(outcome("get_tags"), "error: " + c.error);
    EXPECT_EQ(outcome("get_health"), "error: " + health);
    EXPECT_EQ(outcome("upload_files", upload_args), "error: " + uploaded);
    // An empty upload succeeds where only sending would fail, but still reports a certificate that
    // is missing or damaged, so the client is built before the list of files is looked at.
    if (c.error.starts_with("error sending"))
      EXPECT_EQ(outcome("upload_files", no_paths), R"({"results":[]})");
    else
      EXPECT_EQ(outcome("upload_files", no_paths), "error: " + c.error);
  }
  // Handshakes that failed delivered no request.
  EXPECT_EQ(received().size(), before);

  // The right certificate is put back first, so the failure below is due to the stopped server
  // alone.
  ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::cert_path(profile), peer->cert_pem()));
  peer.reset();
  EXPECT_EQ(outcome("get_tags"), "error: error sending request for url (" + base + "/api/tags)");
}

TEST_F(LibraryCommands, PortIsReadAgainForEveryCommand) {
  serve({{"GET", "/api/tags", 200, {}, R"({"tags":["first"]})"}});
  // Kept alive while a second peer starts, so both ports answer and the answer tells which one was
  // asked.
  auto first = std::move(peer);
  serve({{"GET", "/api/tags", 200, {}, R"({"tags":["second"]})"}});
  EXPECT_EQ(outcome("get_tags"), R"({"tags":["second"]})");
  // Certificate and port change together, as the first peer must be checked against its own
  // certificate.
  write_identity(first->cert_pem(), kToken);
  set_port(first->port());
  EXPECT_EQ(outcome("get_tags"), R"({"tags":["first"]})");
}

}  // namespace
}  // namespace thinkrel::testing
