// A vault process killed at random moments of a stream of changes, many times
// over. After every restart each answered change is there, the change that
// was cut short is there wholly or not at all, and every listed secret can be
// read; in the end every value in the vault file is listed too, and every
// answered read has its audit row.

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
  // `changes`: how many to make before ending, or "hold"; none: no end.
  Churn(const fs::path& dir, int run, unsigned seed, std::optional<std::string> changes = std::nullopt)
      : child_(argv(dir, run, seed, changes)) {}

  // What the vault lists after its unlock; an unreadable secret fails the test.
  Secrets listed() {
    Secrets secrets;
    while (auto line = child_.line()) {
      auto w = words(*line);
      if (w.empty()) continue;
      if (w[0] == "ready") return secrets;
      EXPECT_EQ(w[0], "have") << *line;
      if (w[0] == "have") ++reads_;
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

  // The reads answered so far, each of which wrote its audit row first.
  int reads() const { return reads_; }
  void kill() { child_.signal(SIGKILL); }
  std::optional<int> wait() { return child_.wait(); }

 private:
  static std::vector<std::string> argv(const fs::path& dir, int run, unsigned seed,
                                       const std::optional<std::string>& changes) {
    std::vector<std::string> a{VAULT_CHURN, dir.string(), std::to_string(run), std::to_string(seed)};
    if (changes) a.push_back(*changes);
    return a;
  }

  core::testing::ChildProcess child_;
  std::optional<std::vector<std::string>> cut_;
  int reads_ = 0;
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
  int reads = 0;
  for (int run = 0;; ++run) {
    const bool last = run == kKills || std::chrono::steady_clock::now() - start > kBudget;
    Churn churn(dir, run, rng(), last ? std::optional<std::string>("0") : std::nullopt);
    Secrets found = churn.listed();
    reads += churn.reads();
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
  // Every answered read kept its audit row through the kills.
  const auto audit = db->list_audit_log(-1).value();
  EXPECT_EQ(std::count_if(audit.begin(), audit.end(), [](const AuditEntry& e) { return e.action == "read"; }), reads);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// A read's audit row is in the log's file before the read is answered: a
// vault killed right after its answers, with nothing written since, keeps
// them all when it starts again.
TEST(VaultKill, AnsweredReadsSurviveAKillRightAfterThem) {
  core::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "vault";
  Secrets known;
  {
    Churn fill(dir, 0, 1, "6");
    fill.listed();
    fill.follow(known);
    ASSERT_EQ(fill.wait(), 0);
    ASSERT_FALSE(known.empty());
  }
  int reads = 0;
  for (int run = 1; run <= 2; ++run) {
    Churn reader(dir, run, 2, "hold");
    EXPECT_EQ(reader.listed(), known);
    reads += reader.reads();
    reader.kill();
    EXPECT_EQ(reader.wait(), std::nullopt);
  }
  auto db = MetadataDb::open(dir / "metadata.db");
  ASSERT_TRUE(db);
  const auto audit = db->list_audit_log(-1).value();
  EXPECT_EQ(std::count_if(audit.begin(), audit.end(), [](const AuditEntry& e) { return e.action == "read"; }), reads);
  EXPECT_EQ(reads, static_cast<int>(2 * known.size()));
}

}  // namespace
}  // namespace lockmere
