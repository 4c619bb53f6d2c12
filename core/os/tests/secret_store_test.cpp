// What every secret store promises its callers, as one sequence of steps.
// It runs against the in-memory store only: the Secret Service needs a
// session bus with a keyring, which the test machines do not have.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/os/secrets/fake/memory_secret_store.hpp"

namespace core::os {
namespace {

using Factory = std::function<std::unique_ptr<SecretStore>()>;

class SecretStoreContract : public ::testing::TestWithParam<Factory> {};

TEST_P(SecretStoreContract, PasswordsAreFoundByServiceAndAccountAndNotFoundIsNoError) {
  auto store = GetParam()();
  // op: g(et), s(et), r(emove); `result` is what get answers (none: not
  // found) or whether remove removed one.
  struct Step {
    char op;
    std::string service, account, secret;
    std::optional<std::string> got = std::nullopt;
    bool removed = false;
  };
  const std::string binary("a\0b\n\xff", 5);
  const std::vector<Step> steps = {
      {'g', "hub", "admin", "", std::nullopt},
      {'r', "hub", "admin", "", std::nullopt, false},
      {'s', "hub", "admin", "first"},
      {'g', "hub", "admin", "", "first"},
      // The pair is the key: neither half alone finds it.
      {'g', "hub", "other", "", std::nullopt},
      {'g', "vault", "admin", "", std::nullopt},
      {'s', "hub", "admin", "second"},
      {'g', "hub", "admin", "", "second"},
      {'s', "vault", "admin", binary},
      {'g', "vault", "admin", "", binary},
      {'s', "vault", "empty", ""},
      {'g', "vault", "empty", "", ""},
      {'r', "hub", "admin", "", std::nullopt, true},
      {'g', "hub", "admin", "", std::nullopt},
      {'r', "hub", "admin", "", std::nullopt, false},
      {'g', "vault", "admin", "", binary},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + s.op + " " + s.service + "/" + s.account);
    if (s.op == 's') {
      EXPECT_TRUE(store->set(s.service, s.account, s.secret));
    } else if (s.op == 'g') {
      auto got = store->get(s.service, s.account);
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, s.got);
    } else {
      auto removed = store->remove(s.service, s.account);
      ASSERT_TRUE(removed) << removed.error().message();
      EXPECT_EQ(*removed, s.removed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, SecretStoreContract,
                         ::testing::Values(Factory([] { return std::make_unique<MemorySecretStore>(); })),
                         [](const auto&) { return "Memory"; });

}  // namespace
}  // namespace core::os
