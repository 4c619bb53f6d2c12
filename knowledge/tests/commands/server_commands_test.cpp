// The knowledge commands against the real thinkrel-server, as the library,
// import and settings views use them one after another: upload, list, read,
// search, the lists and counts, a git import from a real repository, an
// inbox scan, deletion, and a server that refuses the token.

#include <filesystem>

#include "core/companion/testing/running_server.hpp"
#include "core/testing/command.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge/tests/commands/command_fixture.hpp"

namespace thinkrel::testing {
namespace {

// Runs the library commands against a live server process and checks what the server itself
// stored, counted and found. SetUp lengthens the timeouts, starts the server on the test's own
// home and then writes its certificate, token and port where the app looks for them, so the
// commands reach it without special handling. The tests build on their own earlier steps: a count
// or an id from one answer is used to check the next. A server's error answer counts as a
// successful command, so refusals are looked for in the returned JSON.
class ServerCommands : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // One limit for all four kinds of request, set before anything is run against the real
    // process.
    profile.read_timeout = profile.upload_timeout = profile.import_timeout = profile.health_timeout = 20s;
    const auto dir = sidecar_kit::tls::tls_dir(profile);
    // The directory has to exist before it is handed to the helper that keeps the server's
    // identity there.
    std::filesystem::create_directories(dir);
    // HOME and XDG_DATA_HOME point into the test's tree, so documents and inbox start empty and
    // the real home is left alone.
    server = std::make_unique<core::companion::testing::RunningServer>(
        core::companion::testing::ServerSpec{
            .program = THINKREL_SERVER_EXE,
            .token_variable = "THINKREL_BEARER_TOKEN",
            .env = {{"HOME", env.home().string()}, {"XDG_DATA_HOME", env.data_home().string()}}},
        dir);
    ASSERT_TRUE(server->started());
    // The helper's identity is the app's: its certificate as server.crt,
    // its token as the token file.
    ASSERT_EQ(server->identity().cert_file, sidecar_kit::tls::cert_path(profile));
    write_identity(server->identity().cert_pem, server->identity().token);
    set_port(server->port());
  }

  // Runs a command that must succeed and returns its answer parsed again from the compact text. On
  // failure it records the error and returns a null Json, so the test goes on but is already
  // marked failed.
  Json ok(const std::string& name, Json args = Json::object()) const {
    auto result = run(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? Json::parse(core::json::compact(*result)) : Json();
  }

  std::unique_ptr<core::companion::testing::RunningServer> server;
};

TEST_F(ServerCommands, LibraryRoundTrip) {
  EXPECT_EQ(ok("get_health")["documents"], 0);
  const auto file = env.root() / "Meeting notes.md";
  // The word zeppelin is in the body only, not in the title or file name, so finding it later
  // proves that the content was stored and indexed.
  ASSERT_TRUE(core::files::write_atomic(file, "# Quarterly planning\n\nThe zeppelin budget is approved.\n", 0644));
  // Uploads take their tags as one comma-separated string, unlike import_git, which wants a list.
  auto uploaded = ok("upload_files", {{"paths", {file.string()}}, {"project", "alpha"}, {"tags", "plans,budget"}});
  ASSERT_EQ(uploaded["results"].size(), 1u);
  EXPECT_EQ(uploaded["results"][0]["imported"], true) << uploaded;

  auto listed = ok("list_documents", {{"project", "alpha"}});
  // Exactly one must be there, since its id is used by all the steps that follow.
  ASSERT_EQ(listed["documents"].size(), 1u) << listed;
  const std::string id = listed["documents"][0]["id"];
  // Shows that the project filter excludes documents as well as finding them.
  EXPECT_EQ(ok("list_documents", {{"project", "beta"}})["documents"].size(), 0u);
  auto doc = ok("get_document", {{"docId", id}});
  EXPECT_NE(doc["content"].get<std::string>().find("zeppelin"), std::string::npos) << doc;

  auto found = ok("search_knowledge", {{"query", "zeppelin"}, {"limit", 100}});
  ASSERT_EQ(found["results"].size(), 1u) << found;
  EXPECT_EQ(found["results"][0]["id"], id);
  EXPECT_EQ(ok("get_projects")["projects"], Json::array({"alpha"}));
  auto tags = ok("get_tags")["tags"];
  EXPECT_NE(std::find(tags.begin(), tags.end(), "budget"), tags.end()) << tags;
  EXPECT_EQ(ok("get_stats")["total_documents"], 1);

  ok("delete_document", {{"docId", id}});
  // Back to the count at the start, so the deletion reached the store.
  EXPECT_EQ(ok("get_health")["documents"], 0);
  // The server's error answer for a document that is gone is a result.
  EXPECT_TRUE(run("get_document", {{"docId", id}}));
}

TEST_F(ServerCommands, GitImportAndInboxScan) {
  const auto repo = env.root() / "repo";
  std::filesystem::create_directories(repo / "docs");
  ASSERT_TRUE(core::files::write_atomic(repo / "docs" / "guide.md", "# Guide\n\nHow the lighthouse works.\n", 0644));
  ASSERT_TRUE(core::files::write_atomic(repo / "code.txt", "not markdown\n", 0644));
  // The branch is named main because that is the branch import_git takes by default. Name and
  // address are given on the command line, so the commit does not depend on git settings of the
  // machine.
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"git", "-C", repo.string(), "init", "--quiet", "--initial-branch=main"},
           {"git", "-C", repo.string(), "add", "."},
           {"git", "-C", repo.string(), "-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "--quiet",
            "-m", "first"}}) {
    // Error output is merged in so that a failing git step shows its own message.
    auto r = core::testing::run_command(argv, {}, core::testing::Stderr::merge);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  auto imported = ok("import_git", {{"url", repo.string()}, {"project", "docs"}});
  EXPECT_EQ(imported["imported"], 1) << imported;
  // The command itself succeeds; the server's refusal is in the answer's error key.
  auto failed = ok("import_git", {{"url", repo.string()}, {"branch", "no-such-branch"}});
  EXPECT_TRUE(failed.contains("error")) << failed;

  const auto inbox = env.home() / "KnowledgeBase" / "inbox";
  std::filesystem::create_directories(inbox);
  ASSERT_TRUE(core::files::write_atomic(inbox / "idea.md", "# Idea\n\nA kite made of paper.\n", 0644));
  // The server also watches its inbox, so the file may be in already.
  auto scanned = ok("scan_inbox");
  // The file is counted as scanned whoever took it in first. Whether it was imported or skipped by
  // this scan depends on timing, so that is not checked.
  EXPECT_EQ(scanned["scanned"], 1) << scanned;
  EXPECT_EQ(scanned["errors"], Json::array()) << scanned;
  // guide.md from the repository and idea.md from the inbox; a file taken in by both the watcher
  // and the scan must not count twice.
  EXPECT_EQ(ok("get_stats")["total_documents"], 2);
}

TEST_F(ServerCommands, RefusedTokenIsTheServersAnswer) {
  // Changes only the app's copy; the running server keeps the token it was started with.
  ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::token_path(profile), "wrong"));
  auto refused = run("get_tags");
  ASSERT_TRUE(refused) << refused.error();
  // The refusal arrives as a normal result, so the missing tags key is what tells it from a real
  // answer.
  EXPECT_FALSE(refused->contains("tags")) << core::json::compact(*refused);
  // Health needs no token.
  EXPECT_TRUE(run("get_health"));
}

}  // namespace
}  // namespace thinkrel::testing
