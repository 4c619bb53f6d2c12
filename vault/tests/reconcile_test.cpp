#include "vault/vault/reconcile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

// What a vault directory holds before the unlock: secret rows and payloads by
// name (id "id-<name>", value <name>), the first row in a project, and
// whether an interrupted save left its temporary file.
struct Case {
  std::string what;
  std::vector<std::string> rows, payloads;
  bool stale_temp = false;
  std::vector<std::string> listed;      // names after the unlock
  std::vector<std::string> unreadable;  // of those, the ones without a value
  std::vector<std::string> logged;      // fragments of standard error; none: nothing
};

std::string id_of(const std::string& name) { return "id-" + name; }

TEST(Reconcile, WhatAKillLeftIsPutRightOnUnlock) {
  const std::string x = recovered_name(id_of("x"));
  const Case cases[] = {
      {"in step", {"a", "b"}, {"a", "b"}, false, {"a", "b"}, {}, {}},
      {"an add or delete cut short", {"a", "b"}, {"b"}, false, {"b"}, {},
       {"dropped 'a' (id-a): listed without a value"}},
      {"the last secret's delete cut short", {"a"}, {}, false, {}, {}, {"dropped 'a' (id-a)"}},
      {"a value without metadata", {"a"}, {"a", "x"}, false, {x, "a"}, {},
       {"listed a value stored without metadata as '" + x + "'"}},
      {"a new vault file under old metadata", {"a", "b"}, {}, false, {"a", "b"}, {"a", "b"},
       {"none of the 2 listed secrets has a value"}},
      {"an interrupted save", {"a"}, {"a"}, true, {"a"}, {}, {"vault.ks.tmp.0123456789ab, left by an interrupted save"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::testing::TempDir tmp;
    const fs::path dir = tmp.path() / "vault";
    auto vault = VaultManager::open(dir).value();
    {
      auto store = VaultStore::open(vault.vault_file(), "pw").value();
      for (const auto& name : c.payloads) ASSERT_TRUE(store.store_secret(id_of(name), {{{"v", name}}}));
    }
    auto project = vault.add_project("P", std::nullopt, "#fff").value();
    for (const auto& name : c.rows) {
      ASSERT_TRUE(vault.db().insert_secret({.id = id_of(name), .name = name, .created_at = 1, .updated_at = 1}));
      if (name == c.rows.front()) {
        ASSERT_TRUE(vault.db().assign_secret_to_project(id_of(name), project.id));
      }
    }
    const fs::path temp = dir / "vault.ks.tmp.0123456789ab";
    if (c.stale_temp) {
      ASSERT_TRUE(core::files::write_atomic(temp, "half a save", 0600));
    }
    const std::string file = core::files::read_file(vault.vault_file()).value();

    core::testing::CapturedOutput output;
    ASSERT_TRUE(vault.unlock("pw"));
    output.restore();

    std::vector<std::string> listed;
    const auto rows = vault.db().list_secrets().value();
    for (const auto& m : rows) listed.push_back(m.name);
    EXPECT_EQ(listed, c.listed);
    for (const auto& name : listed) {
      const bool readable = std::find(c.unreadable.begin(), c.unreadable.end(), name) == c.unreadable.end();
      auto fields = vault.get_secret_fields(name, "ui");
      EXPECT_EQ(fields.has_value(), readable) << name;
      if (readable && fields) {
        EXPECT_EQ(fields->at("v"), name == x ? "x" : name);
      }
    }
    // The dropped first row took its project assignment with it.
    const bool first_kept = !c.rows.empty() && std::count(listed.begin(), listed.end(), c.rows.front());
    EXPECT_EQ(vault.db().list_all_assignments()->size(), first_kept ? 1u : 0u);
    // Only the metadata is repaired: the values stay as they were written.
    EXPECT_EQ(core::files::read_file(vault.vault_file()).value(), file);
    EXPECT_FALSE(fs::exists(temp));

    if (c.logged.empty()) {
      EXPECT_EQ(output.err(), "");
    }
    for (const auto& fragment : c.logged) EXPECT_NE(output.err().find(fragment), std::string::npos) << output.err();
  }
}

}  // namespace
}  // namespace lockmere
