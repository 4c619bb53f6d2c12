// thinkrel-server's two importers with real files: a git repository made
// here and cloned over file://, and the inbox folder watched by inotify.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>

#include <future>
#include <optional>

#include "core/base/unique_fd.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/process_memory.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge-server/tests/knowledge_server.hpp"

namespace thinkrel::knowledge::testing {
namespace {

namespace fs = std::filesystem;

void git(const fs::path& repo, std::vector<std::string> args) {
  std::vector<std::string> argv = {"git", "-C", repo.string(), "-c", "user.name=T", "-c", "user.email=t@example.invalid"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto done = core::testing::run_command(argv, {}, core::testing::Stderr::merge);
  ASSERT_EQ(done.exit_code, 0) << done.out;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(core::files::write_atomic(file, text, 0644));
}

class KnowledgeServerImports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.started()); }
  // Clones leave nothing behind, in the temporary folder or the server's own.
  bool tmp_is_empty() const { return fs::is_empty(server_.tmp()) && fs::is_empty(clones()); }
  fs::path clones() const { return server_.data() / "thinkrel-server" / "clones"; }
  // Whether a process (a git) works in the clone folder.
  bool git_in_clones() const {
    for (const auto& p : fs::directory_iterator("/proc")) {
      std::error_code ec;
      const fs::path cwd = fs::read_symlink(p.path() / "cwd", ec);
      if (!ec && cwd.string().starts_with(clones().string())) return true;
    }
    return false;
  }
  // A git host that accepts and never answers: its URL. Connections complete
  // in the backlog; nothing reads them.
  std::string stalled_git_url() {
    const int host = stalled_host_.emplace(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)).get();
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(host, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(host, 16), 0);
    EXPECT_EQ(::getsockname(host, reinterpret_cast<sockaddr*>(&address), &length), 0);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/repo.git";
  }
  // Four imports from `url`: two cloning on the pool's threads, two waiting.
  std::vector<std::future<KnowledgeServer::Answer>> fill_imports(const std::string& url) {
    std::vector<std::future<KnowledgeServer::Answer>> stalled;
    for (int i = 0; i < 4; ++i)
      stalled.push_back(std::async(std::launch::async, [this, url] { return server_.send("POST", "/api/git", Json{{"url", url}}); }));
    EXPECT_TRUE(core::testing::eventually([&] {
      return fs::exists(clones()) && std::distance(fs::directory_iterator(clones()), fs::directory_iterator()) == 2;
    }));
    return stalled;
  }
  KnowledgeServer server_;
  std::optional<core::UniqueFd> stalled_host_;
};

TEST_F(KnowledgeServerImports, GitImportsTheBranchsMatchingFilesAndRemovesTheClone) {
  const fs::path repo = server_.scratch() / "repo";
  fs::create_directories(repo);
  git(repo, {"init", "-q", "-b", "main"});
  write(repo / "README.md", "# Readme\nmain branch only\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "one"});
  git(repo, {"checkout", "-q", "-b", "docs"});
  write(repo / "README.md", "# Readme\nthe docs branch\n");
  write(repo / "guide/deep/setup.md", "# Setup\nturn the crank\n");
  write(repo / "guide/notes.txt", "not markdown\n");
  write(repo / "src/tool.py", "print('crank')\n");
  write(repo / "bin.md", "\x89PNG\r\n\x1a\n\xff");
  fs::create_symlink("/etc/hostname", repo / "link.md");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "two"});
  git(repo, {"checkout", "-q", "main"});
  const std::string url = "file://" + repo.string();

  auto a = server_.send("POST", "/api/git",
                        Json{{"branch", "docs"}, {"glob_pattern", "**/*.md"}, {"project", "crank"}, {"scope", "isolated"},
                             {"tags", {"docs"}}, {"url", url}});
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["imported"], 3) << a.text;  // README, setup and the link as the text git wrote for it
  EXPECT_EQ(a.body["url"], url);
  ASSERT_EQ(a.body["errors"].size(), 1u) << a.text;
  EXPECT_EQ(a.body["errors"][0]["file"], "bin.md");
  EXPECT_TRUE(tmp_is_empty());

  EXPECT_EQ(server_.titles("q=crank&project=crank"), std::vector<std::string>{"Setup"});
  auto listed = server_.get("/api/documents?source_type=git").body["documents"];
  ASSERT_EQ(listed.size(), 3u);
  for (const auto& d : listed)
    if (d["title"] == "link.md")  // the link's own text, never what it points at
      EXPECT_EQ(server_.get("/api/documents/" + d["id"].get<std::string>()).body["content"], "/etc/hostname");
  auto doc = server_.get("/api/documents/" + listed[2]["id"].get<std::string>()).body;
  EXPECT_EQ(doc["source_url"], url);
  EXPECT_EQ(doc["tags"], (Json{"docs"}));
  EXPECT_EQ(server_.get("/api/stats").body["by_source_type"], (Json{{"git", 3}}));

  // The same again: nothing new. A pattern of one folder with a comma-separated tag text.
  a = server_.send("POST", "/api/git", Json{{"branch", "docs"}, {"glob_pattern", "src/*.py"}, {"url", url}, {"tags", "a, b"}});
  EXPECT_EQ(a.body["imported"], 1) << a.text;
  a = server_.send("POST", "/api/git", Json{{"branch", "docs"}, {"project", "crank"}, {"scope", "isolated"}, {"url", url}});
  EXPECT_EQ(a.body["imported"], 0) << a.text;
  EXPECT_EQ(a.body["skipped"], 3) << a.text;
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(KnowledgeServerImports, GitRefusesWhatCouldBeAnOptionAndReportsAFailedClone) {
  struct Case {
    Json body;
    int status;
    const char* says;
  } cases[] = {
      {{{"url", "--upload-pack=touch /tmp/pwned"}}, 422, "may not begin"},
      {{{"url", "-"}}, 422, "may not begin"},
      {{{"url", "file:///nowhere"}, {"branch", "--orphan"}}, 422, "branch"},
      {{{"url", "file://" + (server_.scratch() / "none").string()}}, 422, "git clone failed"},
      {{{"url", "ext::sh -c touch% /tmp/pwned"}}, 422, "git clone failed"},
      {{{"branch", "main"}}, 422, "url"},
      {{{"url", "file:///x"}, {"tags", 7}}, 422, "tags"},
  };
  for (const auto& c : cases) {
    auto a = server_.send("POST", "/api/git", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump() << ": " << a.text;
    EXPECT_NE(a.body.value("error", "").find(c.says), std::string::npos) << a.text;
  }
  EXPECT_FALSE(fs::exists("/tmp/pwned"));
  EXPECT_TRUE(tmp_is_empty());
  // Beyond the upload, bodies stop at 2 MiB.
  for (const char* path : {"/api/git", "/mcp/"}) {
    auto big = server_.send("POST", path, Json{{"url", std::string(3 << 20, 'x')}});
    EXPECT_EQ(big.status, 413) << path;
    EXPECT_TRUE(big.body.contains("error")) << big.text;
  }
}

// A git host that accepts and never answers: imports wait on it on their own
// pool, searches and statistics answer meanwhile, an import past the pool's
// bound is refused at once, and a clone that a kill interrupted is gone
// after the next start.
TEST_F(KnowledgeServerImports, StalledImportsHoldNeitherReadsNorTheirFolder) {
  const std::string url = stalled_git_url();
  auto stalled = fill_imports(url);
  // The pool's two threads are cloning and two imports wait: one more is refused.
  ASSERT_TRUE(core::testing::eventually([&] { return server_.send("POST", "/api/git", Json{{"url", url}}).status == 503; }));
  auto busy = server_.send("POST", "/api/git", Json{{"url", url}});
  EXPECT_EQ(busy.body["error"], "too many imports under way; try again when one has ended") << busy.text;
  for (const char* path : {"/api/stats", "/api/search?q=x", "/api/documents", "/api/tags"}) {
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(server_.get(path).status, 200) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << path;
  }
  EXPECT_TRUE(fs::is_empty(server_.tmp()));
  server_.server().kill();
  for (auto& s : stalled) s.get();
  EXPECT_FALSE(fs::is_empty(clones()));
  // No git is left waiting on the host: none works in the clone folder.
  EXPECT_TRUE(core::testing::eventually([&] { return !git_in_clones(); }));
  ASSERT_TRUE(server_.server().start());
  EXPECT_TRUE(tmp_is_empty());
}

// SIGTERM with two clones stalled on their host and two imports queued: the
// server ends at once, its gits with it, and what it had stored is there
// after the next start.
TEST_F(KnowledgeServerImports, SigtermEndsAtOnceWhileImportsStall) {
  write(server_.inbox() / "kept.md", "# Kept\nmedlar preserve\n");
  ASSERT_TRUE(core::testing::eventually([&] { return server_.titles("q=medlar").size() == 1; }));
  auto stalled = fill_imports(stalled_git_url());
  server_.server().process().signal(SIGTERM);
  const auto ended = server_.server().process().wait(std::chrono::seconds(3));
  EXPECT_EQ(ended, 0);
  if (!ended) server_.server().kill();  // rather than wait out git's time limit
  for (auto& s : stalled) EXPECT_NE(s.get().status, 200);  // none was answered as imported
  EXPECT_TRUE(core::testing::eventually([&] { return !git_in_clones(); }));
  ASSERT_TRUE(server_.server().start());
  EXPECT_EQ(server_.titles("q=medlar"), std::vector<std::string>{"Kept"});
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(KnowledgeServerImports, InboxFilesAreImportedAsTheyLandAndScansSkipThem) {
  ASSERT_TRUE(fs::is_directory(server_.inbox()));
  write(server_.scratch() / "staged.md", "# Staged\nquince jelly\n");
  fs::rename(server_.scratch() / "staged.md", server_.inbox() / "staged.md");  // moved in
  write(server_.inbox() / "written.csv", "fruit,kind\nquince,pome\n");         // written in place
  ASSERT_TRUE(core::testing::eventually([&] { return server_.titles("q=quince").size() == 2; }))
      << server_.get("/api/documents").text;
  auto doc = server_.get("/api/documents?source_type=inbox").body["documents"];
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["scope"], "global");
  EXPECT_TRUE(doc[0]["project"].is_null());

  write(server_.inbox() / "broken.md", "\xc3\x28");
  write(server_.inbox() / ".hidden.md", "hidden quince");
  auto scan = server_.send("POST", "/api/scan-inbox");
  ASSERT_EQ(scan.status, 200) << scan.text;
  EXPECT_EQ(scan.body["scanned"], 3) << scan.text;
  EXPECT_EQ(scan.body["imported"], 0);
  EXPECT_EQ(scan.body["skipped"], 2);
  ASSERT_EQ(scan.body["errors"].size(), 1u);
  EXPECT_EQ(scan.body["errors"][0]["file"], "broken.md");
  EXPECT_TRUE(fs::exists(server_.inbox() / "staged.md"));  // files stay
  EXPECT_EQ(server_.get("/health").body["documents"], 2);
}

TEST_F(KnowledgeServerImports, FilesThatLandedWhileTheServerWasDownAreImportedAtStart) {
  server_.server().kill();
  write(server_.inbox() / "late.md", "# Late\narrived while down\n");
  ASSERT_TRUE(server_.server().start());
  EXPECT_TRUE(core::testing::eventually([&] { return server_.titles("q=arrived").size() == 1; }));
}

// Large files that landed together are read a few at a time: the server's
// peak memory stays far below what they hold together.
TEST_F(KnowledgeServerImports, AFloodOfLargeFilesIsReadAFewAtATime) {
  server_.server().kill();
  const std::string line = std::string(1023, 'q') + "\n";
  std::string text;
  while (text.size() < 15 * core::testing::kMiB) text += line;
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) write(server_.inbox() / ("big" + std::to_string(i) + ".md"), "# " + std::to_string(i) + "\n" + text);
  text.clear();
  ASSERT_TRUE(server_.server().start());
  ASSERT_TRUE(core::testing::eventually([&] { return server_.get("/health").body.value("documents", 0) == kFiles; }));
  const std::size_t peak = core::testing::status_bytes(server_.server().process().pid(), "VmHWM");
  EXPECT_LT(peak, 160 * core::testing::kMiB) << "the files hold " << kFiles * 15 << " MiB";
}

}  // namespace
}  // namespace thinkrel::knowledge::testing
