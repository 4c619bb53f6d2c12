// A vault process killed at random moments of a stream of changes, many times
// over. After every restart each answered change is there, the change that
// was cut short is there wholly or not at all, and every listed secret can be
// read; in the end every value in the vault file is listed too.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/child_process.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/vault/metadata.hpp"
#include "vault/vault/store.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

struct Secret {
  std::string name, value;
  bool operator==(const Secret&) const = default;
};
using Secrets = std::map<std::string, Secret>;  // by id

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string describe(const Secrets& secrets) {
  std::string out;
  for (const auto& [id, s] : secrets) out += "\n  " + id + " " + s.name + " " + s.value;
  return out;
}

std::string joined(const std::optional<std::vector<std::string>>& change) {
  if (!change) return "nothing";
  std::string out;
  for (const auto& w : *change) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Applies an answered change ("ok ..." without its first word).
void apply_change(Secrets& secrets, const std::vector<std::string>& change) {
  const std::string& verb = change.at(0);
  if (verb == "add") secrets[change.at(1)] = {change.at(2), change.at(3)};
  else if (verb == "update") secrets.at(change.at(1)).value = change.at(2);
  else if (verb == "rename") secrets.at(change.at(1)).name = change.at(2);
  else if (verb == "delete") secrets.erase(change.at(1));
}

// Whether `found` is `known` with the change cut short (a "try ..." without
// its first word) either left out or made whole. An add's id was never told,
// so it is looked for by the name and value the add gave.
bool matches(const Secrets& found, const Secrets& known, const std::optional<std::vector<std::string>>& cut) {
  if (found == known) return true;
  if (!cut) return false;
  std::vector<std::string> change = *cut;
  if (change.at(0) == "add") {
    for (const auto& [id, s] : found)
      if (!known.contains(id) && s == Secret{change.at(1), change.at(2)}) change = {"add", id, s.name, s.value};
    if (change.size() < 4) return false;
  }
  Secrets whole = known;
  apply_change(whole, change);
  return found == whole;
}

class Churn {
 public:
  Churn(const fs::path& dir, int run, unsigned seed, std::optional<int> changes = std::nullopt)
      : child_(argv(dir, run, seed, changes)) {}

  // What the vault lists after its unlock; an unreadable secret fails the test.
  Secrets listed() {
    Secrets secrets;
    while (auto line = child_.line()) {
      auto w = words(*line);
      if (w.empty()) continue;
      if (w[0] == "ready") return secrets;
      EXPECT_EQ(w[0], "have") << *line;
      // An unreadable secret shows as a value nothing wrote, so the comparison fails too.
      if (w.size() >= 3) secrets[w[1]] = {w[2], w[0] == "have" && w.size() == 4 ? w[3] : "(unreadable)"};
    }
    ADD_FAILURE() << "the vault process ended before it was ready";
    return secrets;
  }

  // Follows the changes into `known` until `answered` of them are, or the
  // output ends; answers the change begun and not yet answered.
  std::optional<std::vector<std::string>> follow(Secrets& known, int answered = -1) {
    while (answered != 0) {
      auto line = child_.line();
      if (!line) break;
      auto w = words(*line);
      if (w.empty()) continue;
      EXPECT_NE(w[0], "error") << *line;
      if (w[0] == "try") cut_ = std::vector<std::string>(w.begin() + 1, w.end());
      if (w[0] != "ok") continue;
      apply_change(known, std::vector<std::string>(w.begin() + 1, w.end()));
      cut_.reset();
      --answered;
    }
    return cut_;
  }

  void kill() { child_.signal(SIGKILL); }
  std::optional<int> wait() { return child_.wait(); }

 private:
  static std::vector<std::string> argv(const fs::path& dir, int run, unsigned seed, std::optional<int> changes) {
    std::vector<std::string> a{VAULT_CHURN, dir.string(), std::to_string(run), std::to_string(seed)};
    if (changes) a.push_back(std::to_string(*changes));
    return a;
  }

  core::testing::ChildProcess child_;
  std::optional<std::vector<std::string>> cut_;
};

TEST(VaultKill, EveryAnsweredChangeSurvivesAKillAtAnyMoment) {
  // Each restart pays a key derivation, so a slow machine gets fewer kills
  // rather than a longer test.
  constexpr int kKills = 30;
  constexpr auto kBudget = std::chrono::seconds(12);
  const auto start = std::chrono::steady_clock::now();
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  core::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "vault";

  Secrets known;
  std::optional<std::vector<std::string>> cut;
  for (int run = 0;; ++run) {
    const bool last = run == kKills || std::chrono::steady_clock::now() - start > kBudget;
    Churn churn(dir, run, rng(), last ? std::optional<int>(0) : std::nullopt);
    Secrets found = churn.listed();
    ASSERT_TRUE(matches(found, known, cut)) << "run " << run << ", cut short: " << joined(cut)
                                            << "\nfound:" << describe(found) << "\nanswered:" << describe(known);
    known = std::move(found);
    if (last) {
      EXPECT_EQ(churn.wait(), 0);
      break;
    }
    // A few answered changes, then a kill somewhere in the next one or
    // between two of them.
    cut = churn.follow(known, static_cast<int>(rng() % 12));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    churn.kill();
    cut = churn.follow(known);
    EXPECT_EQ(churn.wait(), std::nullopt) << "run " << run << " ended by itself";
  }

  // Nothing stored is out of reach: the file holds a value for exactly the
  // listed secrets, and no interrupted save's temporary file remains.
  auto store = VaultStore::open(dir / "vault.ks", "pw");
  ASSERT_TRUE(store) << store.error().display();
  auto db = MetadataDb::open(dir / "metadata.db");
  ASSERT_TRUE(db);
  std::vector<std::string> stored, listed;
  for (const auto& [id, payload] : store->secrets()) stored.push_back(id);
  const auto rows = db->list_secrets().value();
  for (const auto& m : rows) listed.push_back(m.id);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(stored, listed);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace lockmere
