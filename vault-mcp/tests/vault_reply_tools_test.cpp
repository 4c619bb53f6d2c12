// The hooks' rule of which vault answers are withheld knows every tool this
// server offers: the tool that answers with a secret's value is withheld, and
// only those that never do pass; a tool whose input takes values to write
// (its schema's "fields") has them withheld.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/base/vault_replies.hpp"
#include "vault-mcp/tools.hpp"

namespace lockmere_mcp {
namespace {

TEST(VaultReplyTools, EveryToolThatAnswersWithAValueIsWithheld) {
  const std::set<std::string> with_values{"get_secret"};
  std::set<std::string> offered;
  for (const auto& tool : tools()) {
    offered.insert(tool.name);
    EXPECT_EQ(core::vault_replies::answers_with_vault_value(std::string(core::vault_replies::kToolPrefix) + tool.name),
              with_values.contains(tool.name))
        << tool.name;
  }
  for (auto name : core::vault_replies::kValueFreeTools) EXPECT_TRUE(offered.contains(std::string(name))) << name;
}

TEST(VaultReplyTools, EveryToolThatTakesValuesToWriteHasThemWithheld) {
  for (const auto& tool : tools()) {
    const auto& properties = tool.input_schema.at("properties");
    EXPECT_EQ(core::vault_replies::writes_vault_value(std::string(core::vault_replies::kToolPrefix) + tool.name),
              properties.contains("fields"))
        << tool.name;
  }
}

}  // namespace
}  // namespace lockmere_mcp
