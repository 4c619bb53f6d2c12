// plugin:updater|check and |download_and_install against a local feed over
// HTTP, packages signed with minisign, progress told to the calling window.

#include <gtest/gtest.h>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/shell/desktop/shell_commands.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace core::shell {
namespace {

using json::Json;

std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string key : {"good", "other"}) {
      auto r = core::testing::run_command({"minisign", "-G", "-W", "-p", path(key + ".pub"), "-s", path(key + ".key")},
                                          {}, core::testing::Stderr::merge);
      ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    ASSERT_TRUE(files::write_atomic(path("package"), package_, 0644));
    ASSERT_TRUE(files::write_atomic(target(), "old program", 0755));
    auto packages = fakes::FakePeer::start({{"GET", "/pkg", 200, {}, package_}});
    ASSERT_TRUE(packages) << packages.error().chain();
    packages_ = std::move(*packages);
  }

  std::string path(const std::string& name) const { return (env_.root() / name).string(); }
  std::filesystem::path target() const { return env_.root() / "installed"; }

  std::string signature(const std::string& key) {
    auto r = core::testing::run_command(
        {"minisign", "-S", "-s", path(key + ".key"), "-m", path("package"), "-x", path(key + ".sig")}, {},
        core::testing::Stderr::merge);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return files::read_file(path(key + ".sig")).value_or("");
  }

  std::string offer(const std::string& version, const std::string& key) {
    return json::compact(Json{{"version", version},
                              {"url", packages_->base_url() + "/pkg"},
                              {"signature", base64::encode(signature(key))},
                              {"notes", "Faster start"},
                              {"pub_date", "2026-12-01T10:00:00Z"}});
  }

  // The shell's commands on a feed that answers `feed` (404 when none).
  void serve(std::optional<std::string> feed, std::size_t max_bytes = HttpFetcher::kDefaultMaxBytes) {
    std::vector<fakes::FakeRoute> routes;
    if (feed) routes.push_back({"GET", "/feed", 200, {{"Content-Type", "application/json"}}, *feed});
    auto peer = fakes::FakePeer::start(routes);
    ASSERT_TRUE(peer) << peer.error().chain();
    feeds_ = std::move(*peer);
    auto fetcher = HttpFetcher::create(net::Trust::system_roots(), max_bytes);
    ASSERT_TRUE(fetcher);
    fetcher_.emplace(std::move(*fetcher));
    auto pub = files::read_file(path("good.pub"));
    ASSERT_TRUE(pub);
    services_.identity = {"Shell Demo", "0.1.0", "com.tindleworks.shell-demo", "shell-demo", "", {}};
    services_.events = &events_;
    services_.updater = UpdaterConfig{{feed_url()}, base64::encode(*pub)};
    services_.fetcher = &*fetcher_;
    services_.install_target = target();
    ASSERT_TRUE(register_shell_commands(registry_, services_));
  }

  std::string feed_url() const { return feeds_->base_url() + "/feed"; }

  CommandResult invoke(const std::string& name) {
    Args a(name, Json::object());
    a.set_window("main");
    return registry_.find(name)->run(a);
  }

  std::string installed() const { return files::read_file(target()).value_or("<missing>"); }

  core::testing::IsolatedEnv env_;
  // Large enough to arrive in several chunks.
  const std::string package_ = "new program\n" + std::string(300'000, 'p');
  std::unique_ptr<fakes::FakePeer> packages_, feeds_;
  std::optional<HttpFetcher> fetcher_;
  RecordingEmitter events_;
  ShellServices services_;
  CommandRegistry registry_;
};

TEST_F(UpdaterCommands, AVerifiedUpdateIsInstalledWithProgressToTheCallingWindow) {
  serve(offer("0.2.0", "good"));
  EXPECT_EQ(invoke("plugin:updater|check"), (Json{{"version", "0.2.0"},
                                                 {"currentVersion", "0.1.0"},
                                                 {"date", "2026-12-01T10:00:00Z"},
                                                 {"body", "Faster start"}}));
  EXPECT_EQ(invoke("plugin:updater|download_and_install"), Json(nullptr));
  EXPECT_EQ(installed(), package_);
  EXPECT_EQ(core::testing::file_mode(target()), 0755u);

  auto events = events_.emitted();
  ASSERT_GE(events.size(), 4u) << "expected Started, several Progress, Finished";
  EXPECT_EQ(events.front().payload, (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  EXPECT_EQ(events.back().payload, (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["event"], "Progress");
    received += events[i].payload["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package_.size());
  for (const auto& e : events) {
    EXPECT_EQ(e.window, "main");
    EXPECT_EQ(e.event, "updater://progress");
  }
}

TEST_F(UpdaterCommands, NothingIsInstalledUnlessANewerSignedPackageIsOffered) {
  struct Case {
    std::string name;
    std::function<std::optional<std::string>()> feed;
    CommandResult check;
    CommandResult install;
  };
  const std::vector<Case> cases = {
      {"same version", [this] { return offer("0.1.0", "good"); }, Json(nullptr),
       error("no update available")},
      {"empty feed", [] { return std::string(); }, Json(nullptr), error("no update available")},
      {"signed with another key", [this] { return offer("0.2.0", "other"); },
       Json{{"version", "0.2.0"}, {"currentVersion", "0.1.0"}, {"date", "2026-12-01T10:00:00Z"}, {"body", "Faster start"}},
       error("update 0.2.0 refused")},
      {"not a feed", [] { return std::string("<html>"); },
       error("invalid update feed"), error("invalid update feed")},
  };
  for (const auto& c : cases) {
    registry_ = CommandRegistry();
    serve(c.feed());
    EXPECT_EQ(invoke("plugin:updater|check"), c.check) << c.name;
    EXPECT_EQ(invoke("plugin:updater|download_and_install"), c.install) << c.name;
    EXPECT_EQ(installed(), "old program") << c.name;
  }
}

TEST_F(UpdaterCommands, AFeedThatDoesNotAnswerIsAnError) {
  serve(std::nullopt);
  EXPECT_EQ(invoke("plugin:updater|check"), error("update feed " + feed_url()));
  // The fetcher's own text says why.
  auto body = fetcher_->get(feed_url());
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message(), "GET " + feed_url() + ": 404 Not Found");
}

TEST_F(UpdaterCommands, APackageLargerThanTheFetchersCapIsRefusedNotCut) {
  serve(offer("0.2.0", "good"), package_.size() - 1);
  EXPECT_EQ(invoke("plugin:updater|download_and_install"), error("download of update 0.2.0"));
  EXPECT_EQ(installed(), "old program");
  auto body = fetcher_->get(packages_->base_url() + "/pkg");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message(),
            "GET " + packages_->base_url() + "/pkg: larger than the cap of " + std::to_string(package_.size() - 1) +
                " bytes");
}

}  // namespace
}  // namespace core::shell
