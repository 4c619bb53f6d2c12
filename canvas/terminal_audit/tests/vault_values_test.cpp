// A pane's output through the vault's own canvas.sock before it is posted:
// values withheld however the output is cut into requests, the end that
// may begin a value held back, and the output given back as it was when
// the vault cannot take anything out.

#include "canvas/terminal_audit/vault_values.hpp"

#include <gtest/gtest.h>

#include "canvas/lockmere/tests/scripted_vault.hpp"
#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/tests/socket_host.hpp"

namespace tessaly::terminal_audit {
namespace {

using namespace std::chrono_literals;

const std::string kValue = "sk-live-PIECE-0123456789";
const std::string W = "[vault value withheld]";

std::string replaced(std::string text, const std::string& value) {
  for (auto at = text.find(value); at != text.npos; at = text.find(value, at + W.size()))
    text.replace(at, value.size(), W);
  return text;
}

struct VaultValues : ::testing::Test {
  core::testing::TempDir tmp;
  ::lockmere::testing::SocketHost host{tmp.path() / "vault"};
  lockmere::VaultSocket socket{.path = [this] { return host.canvas_sock(); }, .time_limit = 5s};

  void SetUp() override {
    auto v = host.vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    ASSERT_TRUE(v->add_secret({.name = "key", .fields = {{"k", kValue}}, .ai_accessible = true}));
  }
};

// Far more than one request takes, of bytes that JSON writes six times as
// long, with the value across the first cut and all over the rest.
TEST_F(VaultValues, EveryValueOfALargeOutputIsWithheldWhereverItIsCut) {
  std::string output(3 * kRedactPieceBytes, '\x01');
  output.replace(kRedactPieceBytes - 10, kValue.size(), kValue);
  for (std::size_t at = kRedactPieceBytes + 1000; at + kValue.size() < output.size(); at += 4099)
    output.replace(at, kValue.size(), kValue);
  const auto shown = withhold_vault_values(socket, output, false);
  EXPECT_TRUE(shown.text == replaced(output, kValue)) << "the value is left " << (shown.text.find(kValue) != std::string::npos);
  EXPECT_EQ(shown.held, "");
}

TEST_F(VaultValues, TheEndThatMayBeginAValueIsHeldWhenMoreFollows) {
  const struct {
    bool more_follows;
    std::string text, held;
  } cases[] = {
      {true, "a " + W + " b ", "sk-live-PI"},
      {false, "a " + W + " b sk-live-PI", ""},
  };
  for (const auto& c : cases) {
    const auto shown = withhold_vault_values(socket, "a " + kValue + " b sk-live-PI", c.more_follows);
    EXPECT_EQ(shown.text, c.text) << c.more_follows;
    EXPECT_EQ(shown.held, c.held) << c.more_follows;
  }
}

// An output that is all the beginning of a value longer than a request
// goes on to its end; what is held stays less than a request.
TEST_F(VaultValues, AHeldEndNeverStopsTheOutputFromGoingOn) {
  ASSERT_TRUE(host.vault->lock()->add_secret(
      {.name = "long", .fields = {{"k", std::string(3 * kRedactPieceBytes, 'x') + "y"}}, .ai_accessible = true}));
  const std::string output(2 * kRedactPieceBytes - 7, 'x');
  const auto shown = withhold_vault_values(socket, output, true);
  EXPECT_TRUE(shown.text + shown.held == output);
  EXPECT_LT(shown.held.size(), kRedactPieceBytes);
}

TEST_F(VaultValues, WithoutAnAnswerTheOutputIsGivenBackAsItWas) {
  const std::string output = "a " + kValue + " b sk-live-PI";
  const auto dir = tmp.path() / "elsewhere";
  ASSERT_TRUE(core::files::create_private_dir(dir));
  lockmere::testing::ScriptedVault hung(dir / "canvas.sock");
  hung.answer(std::nullopt);
  const struct {
    const char* what;
    lockmere::VaultSocket socket;
  } cases[] = {
      {"not running", {.path = [&] { return dir / "none.sock"; }}},
      {"never answers", {.path = [&] { return dir / "canvas.sock"; }, .time_limit = 200ms}},
  };
  for (const auto& c : cases) {
    const auto shown = withhold_vault_values(c.socket, output, true);
    EXPECT_EQ(shown.text, output) << c.what;
    EXPECT_EQ(shown.held, "") << c.what;
  }
  host.vault->lock()->lock();
  EXPECT_EQ(withhold_vault_values(socket, output, true).text, output) << "locked";
}

}  // namespace
}  // namespace tessaly::terminal_audit
