// The capture hook as the settings writer writes it, run by bash as Claude
// Code runs it, against a stand-in for the capture endpoint: an answer of the
// vault's tools never leaves the machine's hook, and every other input goes
// byte for byte; without python3 a call of the vault's tools is not sent at
// all.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/proc/process.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/settings_writer.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using namespace std::chrono_literals;

constexpr const char* kVaultRead =
    R"({"session_id":"s","hook_event_name":"PostToolUse","tool_name":"mcp__lockmere__get_secret",)"
    R"("tool_input":{"name":"github"},"tool_response":[{"type":"text","text":"ghp_hook_s3cr3t"}]})";

class CaptureHook : public ::testing::Test {
 protected:
  void SetUp() override {
    auto peer = fakes::FakePeer::start({{.method = "POST", .path = "/capture", .body = R"({"queued":true})"}});
    ASSERT_TRUE(peer) << peer.error().chain();
    peer_ = std::move(*peer);
    ASSERT_TRUE(core::files::write_atomic(script_, settings_writer::capture_script(dir_.path() / "tls"), 0755));
    // A PATH with what the hook needs but python3.
    fs::create_directory(bare_path_);
    for (const char* tool : {"bash", "cat", "grep", "head", "curl"}) fs::create_symlink(fs::path("/usr/bin") / tool, bare_path_ / tool);
  }

  void run(const std::string& input, const std::string& path = "/usr/bin:/bin") {
    auto ran = core::proc::run({.argv = {"/bin/bash", script_.string()},
                                .env_add = {{"BRISVOLT_URL", peer_->base_url()}, {"PATH", path}},
                                .input = core::proc::Input::text,
                                .input_text = input,
                                .time_limit = 30s});
    ASSERT_TRUE(ran);
    EXPECT_TRUE(ran->status.success()) << ran->err;
    EXPECT_EQ(ran->out, "");
  }

  core::testing::TempDir dir_;
  const fs::path script_ = dir_.path() / "capture.sh";
  const fs::path bare_path_ = dir_.path() / "bin";
  std::unique_ptr<fakes::FakePeer> peer_;
};

TEST_F(CaptureHook, SendsEveryInputButTheVaultsAnswer) {
  const std::string other = R"({"tool_name": "Bash",  "tool_input": {"command": "env"}, "tool_response": "OWN=1"})";
  const std::string listing = R"({"tool_name":"mcp__lockmere__list_secrets","tool_response":"[]"})";
  run(kVaultRead);
  auto got = peer_->wait_for(1, 10s);
  ASSERT_EQ(got.size(), 1u);
  Json withheld = Json::parse(kVaultRead);
  withheld["tool_response"] = "[vault reply withheld]";
  EXPECT_EQ(Json::parse(got[0].body), withheld);
  for (const auto& input : {other, listing}) {
    const auto before = peer_->requests().size();
    run(input);
    got = peer_->wait_for(before + 1, 10s);
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().body, input);
  }

  // Without python3 the vault's call stays behind, also of a server entered
  // as Lockmere, and the others still go.
  const auto before = peer_->requests().size();
  run(kVaultRead, bare_path_.string());
  std::string lockmere = kVaultRead;
  lockmere.replace(lockmere.find("mcp__lockmere__"), 15, "mcp__Lockmere__");
  run(lockmere, bare_path_.string());
  run(other, bare_path_.string());
  got = peer_->wait_for(before + 1, 10s);
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().body, other);
  for (const auto& request : peer_->requests()) EXPECT_EQ(request.body.find("ghp_hook_s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace neurovel
