// neurovel's update check against a local feed that config.json's
// update_endpoint names: up to date, an offered version, a package whose
// signature is not by Neurovel's key (refused, the program left as it was);
// then the relaunch that follows an installed update: the server and
// PostgreSQL stopped, the same program started again, which starts both
// anew. The feed is restarted on its fixed port for each answer (in the
// private namespaces, as `nobody`, with Debian's PostgreSQL laid out as the
// app's installation).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/running_app.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/installed_postgres.hpp"
#include "memory/tests/shipped_app.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace neurovel::testing {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

constexpr std::uint16_t kFeedPort = 18476;
const std::string kFeedPath = "/api/updates/neurovel";

class Update : public InstalledPostgres {
 protected:
  void SetUp() override {
    InstalledPostgres::SetUp();
    if (HasFatalFailure()) return;
    auto program = ship_app(env().root() / "app", std::nullopt);
    ASSERT_TRUE(program) << program.error().message();
    program_ = *program;
    ASSERT_TRUE(config::update([](Json& file) {
      file["update_endpoint"] = "http://127.0.0.1:" + std::to_string(kFeedPort) + kFeedPath;
    }));
  }
  void TearDown() override {
    feed_.reset();
    InstalledPostgres::TearDown();
  }

  // The feed, answering `body` from now on.
  void feed(const std::string& body, std::vector<fakes::FakeRoute> more = {}) {
    feed_.reset();
    more.push_back({"GET", kFeedPath, 200, {{"Content-Type", "application/json"}}, body});
    auto peer = fakes::FakePeer::start(more, fakes::Scheme::http, kFeedPort);
    ASSERT_TRUE(peer) << peer.error().chain();
    feed_ = std::move(*peer);
  }

  // A package signed with a key of the test's own, offered as 1.0.11.
  std::string foreign_offer() {
    const auto path = [&](const char* name) { return (env().root() / name).string(); };
    auto made = core::testing::run_command({"minisign", "-G", "-W", "-p", path("test.pub"), "-s", path("test.key")},
                                           {}, core::testing::Stderr::merge);
    EXPECT_EQ(made.exit_code, 0) << made.out;
    EXPECT_TRUE(core::files::write_atomic(path("package"), kPackage, 0644));
    auto signed_ = core::testing::run_command(
        {"minisign", "-S", "-s", path("test.key"), "-m", path("package"), "-x", path("package.sig")}, {},
        core::testing::Stderr::merge);
    EXPECT_EQ(signed_.exit_code, 0) << signed_.out;
    return core::json::compact(
        Json{{"version", "1.0.11"},
             {"url", "http://127.0.0.1:" + std::to_string(kFeedPort) + "/package"},
             {"signature", core::base64::encode(core::files::read_file(path("package.sig")).value_or(""))},
             {"notes", "Faster start"},
             {"pub_date", "2026-12-01T10:00:00Z"}});
  }

  static constexpr const char* kPackage = "#!/bin/sh\necho not neurovel\n";
  fs::path program_;
  std::unique_ptr<fakes::FakePeer> feed_;
};

TEST_F(Update, ChecksTheFeedRefusesAForeignSignatureAndRelaunchesWithBothServers) {
  feed(core::json::compact(Json{{"version", "1.0.10"}, {"url", "http://127.0.0.1:1/none"}, {"signature", ""}}));
  core::testing::RunningApp app({program_.string(), "--headless"}, "main", 60s);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(core::testing::eventually([&] { return app.call("get_health").body.value("database", "") == "reached"; }));

  auto current = app.call("plugin:updater|check");
  EXPECT_EQ(current.status, 200);
  EXPECT_EQ(current.body, Json(nullptr)) << current.body.dump();
  EXPECT_EQ(feed_->requests().size(), 1u);

  feed(foreign_offer(), {{"GET", "/package", 200, {}, kPackage}});
  auto offered = app.call("plugin:updater|check");
  EXPECT_EQ(offered.body.value("version", ""), "1.0.11") << offered.body.dump();
  EXPECT_EQ(offered.body.value("currentVersion", ""), "1.0.10");
  EXPECT_EQ(offered.body.value("body", ""), "Faster start");
  auto installed = app.call("plugin:updater|download_and_install");
  EXPECT_TRUE(installed.body.value("error", "").starts_with("update 1.0.11 refused")) << installed.body.dump();
  EXPECT_TRUE(core::files::read_file(program_).value_or("").starts_with("\x7f" "ELF"));

  // The page's next step after an installed update.
  app.call("plugin:process|restart");
  const auto is_ui = [](const std::string& line) { return line.starts_with("ui main "); };
  const std::string first = *std::ranges::find_if(app.lines(0ms), is_ui);
  std::string next;
  ASSERT_TRUE(app.printed_with([&](const std::string& line) {
    if (!is_ui(line) || line == first) return false;
    next = line;
    return true;
  })) << ::testing::PrintToString(app.lines());
  // The new process's output follows on the same streams (it is the same process, exec'd).
  bool relaunched = false;
  ASSERT_TRUE(app.printed_with([&](const std::string& line) {
    relaunched = relaunched || line == next;
    return relaunched && line == "[postgres] Postgres is up on port 5432";
  })) << ::testing::PrintToString(app.lines());
  const auto& lines = app.lines();
  const auto at = [&](const std::string& text, long from = 0) {
    return std::find(lines.begin() + from, lines.end(), text) - lines.begin();
  };
  const long again = at(next);
  EXPECT_LT(at("[postgres] Stopping Postgres..."), at("[postgres] Postgres stopped"));
  EXPECT_LT(at("[postgres] Postgres stopped"), again);
  EXPECT_LT(again, at("[postgres] Starting Postgres...", again));
  EXPECT_LT(at("[postgres] Starting Postgres...", again), at("[postgres] Postgres is up on port 5432", again));
  EXPECT_LT(at("[postgres] Postgres is up on port 5432", again), static_cast<long>(lines.size()));

  // The new process's bridge, and the memory server it started.
  const std::string url = next.substr(std::string("ui main ").size());
  const std::string base = url.substr(0, url.find('/', url.find("//") + 2));
  const std::string token = url.substr(url.find("#token=") + 7);
  EXPECT_TRUE(core::testing::eventually([&] {
    auto reply = core::testing::post_ipc(base, token, "get_health", "{}");
    return core::json::try_parse(reply.body).value_or(Json()).value("database", "") == "reached";
  }));
  app.signal(SIGINT);
  EXPECT_EQ(app.wait(30s), 0);
}

}  // namespace
}  // namespace neurovel::testing
