/*
 * Takes Updater through check, download and install without a network: TableFetcher answers from a
 * map, while keys and signatures come from the real minisign program, which must be installed. The
 * fixture makes a new key pair, signs one package and serves it. Each updater test then sets its
 * own feed answer and follows the chain or breaks one link of it. The last test covers the order
 * of Version, on which the decision to offer an update rests.
 */
#include "core/shell/updater.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/shell/version.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;
namespace fs = std::filesystem;

// A local feed: addresses answered from a table, each request recorded.
class TableFetcher final : public Fetcher {
 public:
  // Looked up by the exact address. No entry means that the host cannot be reached, whereas an
  // entry with empty text is an answer.
  std::map<std::string, std::string> answers;
  // In the order of the requests, failed ones included, so a test can also tell which addresses
  // were left alone.
  std::vector<std::string> asked;
  Result<std::string> get(const std::string& url) override {
    asked.push_back(url);
    auto it = answers.find(url);
    if (it == answers.end()) return fail("connection refused");
    return it->second;
  }
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // -W makes a key without a password; otherwise minisign would stop to ask for one.
    auto [code, out] = core::testing::run_command({"minisign", "-G", "-W", "-p", path("k.pub"), "-s", path("k.key")});
    ASSERT_EQ(code, 0) << out;
    // The configured key is the Base64 of the whole public key file, not just of the key line
    // inside it.
    config_ = {{"https://updates.example/api/updates/pellmoor"}, base64::encode(*files::read_file(path("k.pub")))};
    ASSERT_TRUE(files::write_atomic(path("package"), package_, 0644));
    auto [c2, o2] = core::testing::run_command({"minisign", "-S", "-s", path("k.key"), "-m", path("package")});
    ASSERT_EQ(c2, 0) << o2;
    // minisign writes the signature beside the package, under the package's name with .minisig
    // added.
    signature_ = files::read_file(path("package.minisig")).value_or("");
    fetcher_.answers["https://updates.example/pkg"] = package_;
  }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // signature_ holds the signature file's text, so it is encoded here and parse_offer decodes it
  // again.
  std::string feed(const std::string& version) const {
    return json::compact(Json{{"version", version},
                              {"url", "https://updates.example/pkg"},
                              {"signature", base64::encode(signature_)},
                              {"notes", "fixes"}});
  }

  core::testing::TempDir dir_;
  UpdaterConfig config_;
  const std::string package_ = "new program " + std::string(5000, 'n');
  std::string signature_;
  TableFetcher fetcher_;
};

TEST_F(UpdaterTest, OffersOnlyNewerVersions) {
  struct Case {
    std::string offered;
    bool offer;
  };
  // Against the running 1.0.13, 1.0.9 is older because parts compare as numbers, and 1.0.13-rc.1
  // is older because a pre-release comes before its release. 1.0.14-rc.1 is newer and is offered:
  // pre-releases are not filtered out.
  for (const auto& c : std::vector<Case>{{"1.0.14", true}, {"1.1.0", true}, {"1.0.13", false}, {"1.0.9", false},
                                         {"1.0.13-rc.1", false}, {"1.0.14-rc.1", true}}) {
    fetcher_.answers[config_.endpoints[0]] = feed(c.offered);
    Updater updater(config_, "1.0.13", nullptr, fetcher_);
    auto r = updater.check();
    ASSERT_TRUE(r) << r.error().chain();
    // The outer result tells whether the check worked, the inner optional whether there is an
    // offer.
    EXPECT_EQ(r->has_value(), c.offer) << c.offered;
    if (*r) {
      EXPECT_EQ((*r)->signature, signature_);
    }
  }
  fetcher_.answers[config_.endpoints[0]] = "";
  // The fallback is an offer, so a check that failed would not pass for one that found no update.
  EXPECT_EQ(Updater(config_, "1.0.13", nullptr, fetcher_).check().value_or(UpdateOffer{"x"}), std::nullopt);
}

TEST_F(UpdaterTest, TheFeedAddressIsASetting) {
  auto store = SettingsStore::open(path("store.json"));
  ASSERT_TRUE(store);
  Updater updater(config_, "1.0.13", &*store, fetcher_);
  EXPECT_EQ(updater.endpoints(), config_.endpoints);
  // Set after the updater was built: it keeps a pointer to the store and reads the setting at each
  // call, so no restart is needed.
  ASSERT_TRUE(store->set(std::string(Updater::kEndpointSetting), "http://127.0.0.1:9/feed"));
  fetcher_.answers["http://127.0.0.1:9/feed"] = feed("2.0.0");
  auto r = updater.check();
  ASSERT_TRUE(r && *r);
  // One request in all: the setting replaces the configured endpoints and is not merely tried
  // before them.
  EXPECT_EQ(fetcher_.asked, std::vector<std::string>{"http://127.0.0.1:9/feed"});
}

TEST_F(UpdaterTest, FeedFailures) {
  struct Case {
    std::optional<std::string> answer;
    std::string error;
  };
  // With nullopt the fetch itself fails. The other answers arrive and stop at different steps of
  // parse_offer: missing fields, text that is not JSON, a bad version, a bad signature encoding.
  const std::vector<Case> cases = {
      {std::nullopt, "update feed https://updates.example/api/updates/pellmoor"},
      {"{\"version\": \"1.0.14\"}", "invalid update feed"},
      {"not json", "invalid update feed"},
      {json::compact(Json{{"version", "one"}, {"url", "u"}, {"signature", ""}}), "invalid update feed: version one"},
      {json::compact(Json{{"version", "2.0.0"}, {"url", "u"}, {"signature", "%%"}}),
       "invalid update feed: the signature is not Base64"},
  };
  for (const auto& c : cases) {
    // Clears the answer of the case before, which a nullopt case would otherwise still get.
    fetcher_.answers.erase(config_.endpoints[0]);
    if (c.answer) fetcher_.answers[config_.endpoints[0]] = *c.answer;
    auto r = Updater(config_, "1.0.13", nullptr, fetcher_).check();
    ASSERT_FALSE(r) << c.error;
    // message() is compared without the underlying cause, which chain() would add.
    EXPECT_EQ(r.error().message(), c.error);
  }
}

TEST_F(UpdaterTest, AVerifiedPackageIsInstalled) {
  const fs::path target = path("installed");
  ASSERT_TRUE(files::write_atomic(target, "old program", 0755));
  fetcher_.answers[config_.endpoints[0]] = feed("1.0.14");
  Updater updater(config_, "1.0.13", nullptr, fetcher_);
  auto offer = updater.check();
  ASSERT_TRUE(offer && *offer);
  auto package = updater.download(**offer);
  ASSERT_TRUE(package) << package.error().chain();
  // install verifies the bytes again, although download has already done so.
  ASSERT_TRUE(updater.install(**offer, *package, target));
  EXPECT_EQ(files::read_file(target).value_or(""), package_);
  EXPECT_EQ(core::testing::file_mode(target), 0755u);
}

TEST_F(UpdaterTest, ARefusedSignatureIsNeverInstalled) {
  const fs::path target = path("installed");
  ASSERT_TRUE(files::write_atomic(target, "old program", 0755));
  fetcher_.answers[config_.endpoints[0]] = feed("1.0.14");
  // The offer is genuine. Below, only the package or the key changes, so each refusal comes from
  // the signature check.
  auto offer = Updater(config_, "1.0.13", nullptr, fetcher_).check();
  ASSERT_TRUE(offer && *offer);

  // The download served tampered bytes.
  fetcher_.answers["https://updates.example/pkg"] = package_ + "!";
  Updater updater(config_, "1.0.13", nullptr, fetcher_);
  auto download = updater.download(**offer);
  ASSERT_FALSE(download);
  EXPECT_EQ(download.error().message(), "update 1.0.14 refused");

  // The bytes handed to install do not match, or the configured key is another.
  EXPECT_FALSE(updater.install(**offer, package_ + "!", target));
  auto [code, out] = core::testing::run_command({"minisign", "-G", "-f", "-W", "-p", path("other.pub"), "-s", path("other.key")});
  ASSERT_EQ(code, 0) << out;
  // Here the package and its signature match, and only the configured key differs.
  UpdaterConfig other = config_;
  other.pubkey = base64::encode(*files::read_file(path("other.pub")));
  EXPECT_FALSE(Updater(other, "1.0.13", nullptr, fetcher_).install(**offer, package_, target));
  other.pubkey = "";
  EXPECT_FALSE(Updater(other, "1.0.13", nullptr, fetcher_).install(**offer, package_, target));

  // After all the refused installs the old program is still in place, byte for byte.
  EXPECT_EQ(files::read_file(target).value_or(""), "old program");
}

TEST(Version, Precedence) {
  // Several neighbours would swap if compared as plain text: beta.2 and beta.11, 1.0.2 and 1.0.10.
  // alpha.1 before alpha.beta shows that a numeric identifier sorts below one with letters.
  const std::vector<std::string> ascending = {"0.9.9",       "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                                              "1.0.0",       "1.0.2",        "1.0.10",        "1.10.0",
                                              "2.0.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto a = Version::parse(ascending[i]), b = Version::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_EQ(*Version::parse("1.0.0+build.5"), *Version::parse("1.0.0"));
  // Among these are too few and too many parts, leading zeros in the core and in a pre-release,
  // empty identifiers, and a "v" prefix.
  for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-a..b", "1.0.0-01", "", "v1.0.0"})
    EXPECT_FALSE(Version::parse(bad)) << bad;
}

}  // namespace
}  // namespace core::shell
