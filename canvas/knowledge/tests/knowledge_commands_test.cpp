// The knowledge card's commands against the real thinkrel-server: what each
// answers, the server's refusals as "HTTP <code> <reason>", the transport's
// own failures, and the client description read afresh at every call.
#include "canvas/knowledge/knowledge_commands.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "canvas/knowledge/knowledge_link.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge-server/tests/knowledge_server.hpp"

namespace tessaly::knowledge {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using namespace std::chrono_literals;
using thinkrel::knowledge::testing::KnowledgeServer;

// The PEM as the server's description keeps it: one line, "\n" escaped.
std::string escaped(const std::string& pem) {
  // Both branches build a std::string because the conditional needs one common type.
  std::string out;
  for (char c : pem) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// ASSERT_TRUE returns from this helper only; the calling test records the failure and carries on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(core::files::write_atomic(file, text, 0600));
}

// The members are public because the case table's lambdas reach them through a KnowledgeCommands
// reference, which protected access would refuse from the derived test class.
class KnowledgeCommands : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(server_.started());
    describe(server_.server().port(), server_.token(), server_.server().identity().cert_pem);
    // The health limit is far shorter than the read limit, so the silent-port test can tell which
    // of the two was applied.
    ASSERT_TRUE(register_knowledge_commands(registry_, [this] { return std::optional<fs::path>(support_.path()); },
                                            {.health = 300ms, .read = 5s, .import = 30s}));
  }

  // Replaces the whole description; commands already registered pick it up at their next call,
  // without registering again.
  void describe(std::uint16_t port, const std::string& token, const std::string& pem, const char* host = "localhost") {
    write(knowledge_config_path(support_.path()),
          core::json::pretty(Json{{"app", "Thinkrel"}, {"cert_pem", escaped(pem)}, {"host", host},
                                  {"ports", {{"api", port}}}, {"schema_version", 1}, {"token", token}}));
  }

  core::shell::CommandResult call(const std::string& name, Json args = Json::object()) {
    const auto* command = registry_.find(name);
    EXPECT_NE(command, nullptr) << name;
    // The explicit return prevents a null dereference: EXPECT_NE does not stop the function, and
    // ASSERT macros cannot be used where a value is returned.
    if (!command) return std::unexpected("no command " + name);
    return command->run(core::shell::Args(name, std::move(args)));
  }

  Json ok(const std::string& name, Json args = Json::object()) {
    auto answer = call(name, std::move(args));
    // The message is evaluated only when the check fails, so error() is not read from a successful
    // answer. A failed call then gives null JSON, which the caller's own comparisons report too.
    EXPECT_TRUE(answer) << name << ": " << answer.error();
    return answer ? Json(*answer) : Json();
  }

  KnowledgeServer server_;
  core::testing::TempDir support_;
  core::shell::CommandRegistry registry_;
};

// The steps share one server, so the later counts depend on exactly the two imports made first.
TEST_F(KnowledgeCommands, ImportsAFileAndAGitRepositoryThenCountsListsAndFindsThem) {
  const fs::path note = support_.path() / "notes" / "quince.md";
  write(note, "# Quince\nThe quince is a pome.\n");
  auto file = ok("thinkrel_import_file", {{"path", note.string()}});
  EXPECT_EQ(file["imported"], true) << file;
  EXPECT_EQ(file["file"], "quince.md");

  const fs::path repo = support_.path() / "repo";
  write(repo / "guide.md", "# Guide\nturn the crank\n");
  write(repo / "data.csv", "a,b\n");  // outside the default pattern
  for (std::vector<std::string> step : {std::vector<std::string>{"init", "-q", "-b", "main"}, {"add", "."},
                                        {"commit", "-q", "-m", "one"}}) {
    // The identity is passed on the command line so the commit works without any git configuration
    // on the machine. Naming the branch at init likewise keeps the "main" check independent of
    // git's default.
    std::vector<std::string> argv = {"git", "-C", repo.string(), "-c", "user.name=T", "-c",
                                     "user.email=t@example.invalid"};
    argv.insert(argv.end(), step.begin(), step.end());
    ASSERT_EQ(core::testing::run_command(argv).exit_code, 0);
  }
  auto git = ok("thinkrel_import_git", {{"url", "file://" + repo.string()}});
  EXPECT_EQ(git["imported"], 1) << git;
  EXPECT_EQ(git["branch"], "main");

  // The two documents are quince.md, imported as a file, and guide.md from the repository; both
  // are markdown, but only guide.md counts under git.
  auto stats = ok("thinkrel_stats");
  EXPECT_EQ(stats["total_documents"], 2) << stats;
  EXPECT_EQ(stats["by_doc_type"]["markdown"], 2) << stats;
  EXPECT_EQ(stats["by_source_type"]["git"], 1) << stats;

  // The limit shortens the returned list but not the total: one document listed, two counted.
  auto listed = ok("thinkrel_documents", {{"limit", 1}});
  EXPECT_EQ(listed["documents"].size(), 1u) << listed;
  EXPECT_EQ(listed["total"], 2);

  // The ampersand would end the q parameter if it were sent unescaped, and the echoed query would
  // then be cut to "pome ".
  auto found = ok("thinkrel_search", {{"query", "pome & quince"}, {"limit", 5}});
  ASSERT_EQ(found["results"].size(), 1u) << found;
  EXPECT_EQ(found["results"][0]["title"], "Quince");
  EXPECT_EQ(found["query"], "pome & quince");  // form-encoded whole into q

  EXPECT_TRUE(ok("thinkrel_health").is_object());
  auto scan = ok("thinkrel_scan_inbox");
  EXPECT_TRUE(scan.contains("scanned")) << scan;
}

TEST_F(KnowledgeCommands, FailuresCarryTheStatusOrTheirOwnText) {
  const std::string missing = (support_.path() / "nowhere.md").string();
  struct Case {
    const char* name;
    const char* command;
    Json args;
    std::function<void(KnowledgeCommands&)> before;
    std::string error_has;
  };
  // The order matters, since changes to the description last into later cases. The wrong token is
  // still in place for the unreadable file and the missing argument, which must nevertheless fail
  // with their own texts. Removing the description comes last because nothing restores it.
  const Case cases[] = {
      {"refused git url", "thinkrel_import_git", {{"url", "not a repository"}}, {}, "HTTP 422 Unprocessable Entity"},
      {"wrong token", "thinkrel_stats", Json::object(),
       [](KnowledgeCommands& t) { t.describe(t.server_.server().port(), std::string(32, 'a'), t.server_.server().identity().cert_pem); },
       "HTTP 401 Unauthorized"},
      {"unreadable file", "thinkrel_import_file", {{"path", missing}}, {}, "nowhere.md: "},
      {"missing argument", "thinkrel_search", Json::object(), {}, "query"},
      {"no description", "thinkrel_health", Json::object(),
       [](KnowledgeCommands& t) { fs::remove(knowledge_config_path(t.support_.path())); }, "client_config.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty std::function tests false, so cases without preparation use the description as they
    // find it.
    if (c.before) c.before(*this);
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer) << *answer;
    EXPECT_NE(answer.error().find(c.error_has), std::string::npos) << answer.error();
  }
}

TEST_F(KnowledgeCommands, ReadsTheDescriptionAtEveryCallAndPinsItsCertificate) {
  // A certificate of another server: the handshake is refused, nothing is sent.
  core::testing::TempDir other;
  const auto stranger = core::companion::testing::make_identity(other.path());
  describe(server_.server().port(), server_.token(), stranger.cert_pem);
  auto refused = call("thinkrel_stats");
  ASSERT_FALSE(refused);
  // Any refusal by status would carry "HTTP ", so its absence shows that the failure came before a
  // response.
  EXPECT_EQ(refused.error().find("HTTP "), std::string::npos) << refused.error();

  // Reached by an address its certificate does not name: the host is not checked.
  describe(server_.server().port(), server_.token(), server_.server().identity().cert_pem, "127.0.0.1");
  // Zero is the right count because each test has its own fixture and server, and nothing was
  // imported here.
  EXPECT_EQ(ok("thinkrel_stats")["total_documents"], 0);

  // A port where something accepts and never answers: the health check gives up.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // There is no accept call: the kernel completes connections into the backlog by itself, so the
  // client connects and then waits for a handshake reply that never comes.
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  describe(ntohs(addr.sin_port), server_.token(), server_.server().identity().cert_pem);
  const auto start = std::chrono::steady_clock::now();
  auto silent = call("thinkrel_health");
  ::close(fd);
  ASSERT_FALSE(silent);
  // The bound equals the fixture's read limit, so a health check that used that limit instead of
  // its own 300 ms would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(silent.error().find("timed out"), std::string::npos) << silent.error();
}

}  // namespace
}  // namespace tessaly::knowledge
