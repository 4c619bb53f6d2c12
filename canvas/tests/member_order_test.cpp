// Every record the canvas's commands answer reaches the page with its
// members in their declared order: called through the real bridge and read
// as text, the vault card's against the vault's own canvas.sock.

#include <gtest/gtest.h>

#include "canvas/blueprint/blueprint_commands.hpp"
#include "canvas/lockmere/vault_command_surface.hpp"
#include "core/os/clipboard/fake/memory_clipboard.hpp"
#include "core/shell/events.hpp"
#include "core/testing/page_surface.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/tests/socket_host.hpp"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using core::json::Json;

// Registers the vault and blueprint commands on one page surface and compares the reply bodies as
// text, because comparing parsed objects need not notice members that changed places. SetUp
// registers everything while no vault is running, so the test can read the status without one,
// then start a host under the isolated home and ask again through the same registration.
class CanvasMemberOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lockmere::register_vault_commands(page_.registry(),
                                                  {.path = lockmere::canvas_socket_path, .time_limit = 10s},
                                                  [this](auto use) { use(clipboard_); }));
    ASSERT_TRUE(blueprint::register_blueprint_commands(page_.registry(), runner_));
  }

  // Declared first, so it is destroyed last and the isolated home outlasts the other members.
  core::testing::IsolatedEnv env_;
  core::os::MemoryClipboard clipboard_;
  // Only blueprint_parse is called here, so no run starts and the recorded events are not looked
  // at.
  std::shared_ptr<blueprint::BlueprintRunner> runner_ =
      std::make_shared<blueprint::BlueprintRunner>(std::make_shared<core::shell::RecordingEmitter>());
  core::testing::PageSurface page_;
};

TEST_F(CanvasMemberOrder, EveryRecordInItsDeclaredOrder) {
  // Before the vault runs: the status alone, with its fixed values.
  EXPECT_EQ(page_.call("lockmere_status").body, R"({"running":false,"locked":true,"secret_count":0})");

  ::lockmere::testing::SocketHost vault(env_.home() / ".lockmere");
  {
    // The inner braces end v before the commands below are called, so it is not held while the
    // vault answers them.
    auto v = vault.vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    // One secret takes secret_count from 0 to 1 and gives lockmere_list_secrets a record whose
    // members can be checked.
    ASSERT_TRUE(v->add_secret(
        {.name = "mail", .kind = ::lockmere::SecretKind::Password, .fields = {{"password", "p1"}}, .tags = {"work"}}));
  }
  // Alphabetical order would fail here: locked would come before running, and recipe_name before
  // topo_order.
  core::testing::expect_records(
      page_, {
                 {"lockmere_status", Json::object(), "running,locked,secret_count",
                  R"({"running":true,"locked":false,"secret_count":1})"},
                 {"lockmere_list_secrets", Json::object(), "id,name,kind,ai_accessible,tags,origin,notes"},
                 {"blueprint_parse",
                  {{"yaml", "name: B\nnodes:\n  - {id: a, run: echo hi}"}},
                  "nodes,topo_order,recipe_name",
                  R"({"nodes":[{"id":"a","name":"a","node_type":"shell","run":"echo hi","goal":null,"cwd":null,)"
                  R"("timeout_secs":null,"env":null,"depends_on":[],"on_failure":"stop"}],"topo_order":["a"],)"
                  R"("recipe_name":"B"})"},
             });
}

}  // namespace
}  // namespace tessaly
