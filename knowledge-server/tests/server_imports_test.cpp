// thinkrel-server's two importers with real files: a git repository made
// here and cloned over file://, and the inbox folder watched by inotify.
#include <gtest/gtest.h>

#include "core/testing/eventually.hpp"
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
  bool tmp_is_empty() const { return fs::is_empty(server_.tmp()); }
  KnowledgeServer server_;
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

}  // namespace
}  // namespace thinkrel::knowledge::testing
