// Changes a vault without pause until it is killed, for the test that kills
// it at random moments. After its unlock it lists what the vault holds, one
// "have <id> <name> <value>" line per readable secret and an "unreadable <id>
// <name>" line per listed one without a value, then "ready". Then, for each
// change, a "try ..." line before it starts and an "ok ..." line once it is
// answered, each flushed before the next step:
//   add <name> <value>       ok add <id> <name> <value>
//   update <id> <value>      ok update <id> <value>
//   rename <id> <name>       ok rename <id> <name>
//   delete <id>              ok delete <id>
// A failed change prints "error <text>" and exits 1. Told "hold" instead of
// a number of changes, it makes none and waits after "ready" until killed.
// Usage: lockmere_vault_churn <dir> <run> <seed> [<changes>|hold]; names and
// values carry the run number, so runs on one vault never collide.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vault/vault/manager.hpp"

namespace {

using namespace lockmere;

struct Known {
  std::string id, name;
  bool by_agent;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int fail(const VaultError& e) {
  say("error " + e.display());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: lockmere_vault_churn <dir> <run> <seed> [<changes>|hold]\n", stderr);
    return 2;
  }
  const std::string run = argv[2];
  std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  const bool hold = argc > 4 && std::string(argv[4]) == "hold";
  const long limit = argc > 4 ? std::strtol(argv[4], nullptr, 10) : -1;  // -1: no end

  auto vault = VaultManager::open(argv[1]);
  if (!vault) return fail(vault.error());
  if (auto unlocked = vault->unlock("pw"); !unlocked) return fail(unlocked.error());
  auto rows = vault->db().list_secrets();
  if (!rows) return fail(VaultError::database(rows.error()));
  std::vector<Known> known;
  for (const auto& m : *rows) {
    auto fields = vault->get_secret_fields(m.name, "ui");
    say(fields ? "have " + m.id + " " + m.name + " " + fields->at("v") : "unreadable " + m.id + " " + m.name);
    known.push_back({m.id, m.name, m.origin == SecretOrigin::claude});
  }
  say("ready");
  while (hold) ::pause();

  for (long n = 0; limit < 0 || n < limit; ++n) {
    const std::string tag = "r" + run + "-" + std::to_string(n);
    const unsigned pick = rng() % 10;
    // Between 3 and 8 secrets, so the listing at each start stays short.
    if (known.size() < 3 || (pick < 3 && known.size() < 8)) {
      const bool by_agent = rng() % 2 == 0;
      const std::string name = "s" + tag, value = "v" + tag;
      say("try add " + name + " " + value);
      auto added = by_agent ? vault->mcp_add_secret(name, SecretKind::ApiKey, {{"v", value}}, "")
                            : vault->add_secret({.name = name, .fields = {{"v", value}}});
      if (!added) return fail(added.error());
      known.push_back({added->id, name, by_agent});
      say("ok add " + added->id + " " + name + " " + value);
      continue;
    }
    Known& target = known[rng() % known.size()];
    if (pick < 6) {
      const std::string value = "v" + tag;
      say("try update " + target.id + " " + value);
      auto updated = target.by_agent ? vault->mcp_update_secret_fields(target.name, {{"v", value}})
                                     : vault->update_secret_fields(target.id, {{"v", value}});
      if (!updated) return fail(updated.error());
      say("ok update " + target.id + " " + value);
    } else if (pick < 8) {
      const std::string name = "s" + tag;
      say("try rename " + target.id + " " + name);
      if (auto renamed = vault->rename_secret(target.id, name); !renamed) return fail(renamed.error());
      target.name = name;
      say("ok rename " + target.id + " " + name);
    } else {
      const std::string id = target.id;
      say("try delete " + id);
      if (auto deleted = vault->delete_secret(id); !deleted) return fail(deleted.error());
      std::erase_if(known, [&](const Known& k) { return k.id == id; });
      say("ok delete " + id);
    }
  }
  return 0;
}
