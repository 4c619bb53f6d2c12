// The command surface as the page reaches it: each call goes through the
// dispatcher the bridge uses, over the registry the program builds.

#include "canvas/app/commands.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <optional>

#include "canvas/lockmere/tests/scripted_vault.hpp"
#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/os/secrets/fake/memory_secret_store.hpp"
#include "core/proc/fd.hpp"
#include "core/shell/bridge.hpp"
#include "core/shell/desktop/tests/bridge_client.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/page_surface.hpp"
#include "core/testing/raw_peer.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"

namespace tessaly {
namespace {

using core::json::Json;
using core::shell::CommandResult;
using core::shell::RunOn;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(data_dir_);
    ASSERT_TRUE(commands::register_commands(
        page_.registry(),
        {data_dir_, keychain_, save_on_close_, panes_, blueprints_, std::make_shared<terminal_menu::TerminalMenuSlot>(),
         terminal_audit::AuditState::make().state, nullptr, {}, &clock_},
        hub_link_));
  }

  CommandResult call(const std::string& name, Json args) { return page_.invoke(name, std::move(args)); }

  // The vault's socket is looked for in the home directory.
  core::testing::IsolatedEnv env_;
  core::testing::TempDir dir_;
  const std::filesystem::path data_dir_ = dir_.path() / "com.tindleworks.tessaly";
  const core::ManualClock clock_{1718000000123};
  std::shared_ptr<core::os::MemorySecretStore> keychain_ = std::make_shared<core::os::MemorySecretStore>();
  // Closes only when a save lets it (the wait never ends here).
  int closed_ = 0;
  std::shared_ptr<SaveOnClose> save_on_close_ = std::make_shared<SaveOnClose>(
      SaveOnClose::Hooks{[](std::string_view) {}, [](std::function<void()>) {}, [this] { ++closed_; }});
  std::shared_ptr<core::shell::RecordingEmitter> run_events_ = std::make_shared<core::shell::RecordingEmitter>();
  std::shared_ptr<blueprint::BlueprintRunner> blueprints_ = std::make_shared<blueprint::BlueprintRunner>(
      run_events_, blueprint::RunTiming{.agentic_pause = std::chrono::milliseconds(5), .agentic_pauses = 100000});
  // Never started: no hub is configured.
  hub::HubLink hub_link_{{.events = std::make_shared<core::shell::RecordingEmitter>(),
                          .data_dir = [this] { return core::Result<std::filesystem::path>(data_dir_); }}};
  terminal_audit::AuditState::Made audit_ = terminal_audit::AuditState::make();
  std::shared_ptr<core::shell::RecordingEmitter> pane_events_ = std::make_shared<core::shell::RecordingEmitter>();
  std::shared_ptr<const pty::AppState> panes_ = std::make_shared<const pty::AppState>(
      pty::AppState{std::make_shared<pty::PaneTable>(), audit_.state.sender, "/bin/sh", pane_events_, {}});
  core::testing::PageSurface page_{2};
};

std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

// One session of calls, in order: each answer depends on what came before.
TEST_F(CommandsTest, EveryCommandAnswersThroughTheDispatcher) {
  struct Step {
    std::string name;
    Json args;
    CommandResult answer;
    std::optional<RunOn> runs = std::nullopt;  // checked where given
  };
  const std::string board = "{\"cards\":[{\"id\":\"n1\",\"text\":\"Grüße 🚀\"}],\"version\":3}";
  const std::vector<Step> steps = {
      // First start: nothing saved yet.
      {"load_canvas_state", Json::object(), Json(), RunOn::main_thread},
      {"save_canvas_state", {{"state", board}}, Json(), RunOn::main_thread},
      {"load_canvas_state", Json::object(), Json(board)},
      // Stored unchanged, without any check that it is JSON; empty is a text, not null.
      {"save_canvas_state", {{"state", "{\"cards\":["}}, Json()},
      {"load_canvas_state", Json::object(), Json("{\"cards\":[")},
      {"save_canvas_state", {{"state", ""}}, Json()},
      {"load_canvas_state", Json::object(), Json("")},
      {"save_canvas_state", Json::object(),
       error("invalid args `state` for command `save_canvas_state`: command save_canvas_state missing required key "
             "state")},
      {"save_canvas_state", {{"state", 7}},
       error("invalid args `state` for command `save_canvas_state`: invalid type: integer `7`, expected a string")},
      // A refused save leaves the last one.
      {"load_canvas_state", Json::object(), Json("")},
      // A board the page could not apply is set aside before the next save.
      {"set_aside_canvas_state", Json::object(),
       Json((data_dir_ / "canvas_state.json.1718000000123.unread").string()), RunOn::main_thread},
      {"load_canvas_state", Json::object(), Json()},
      {"set_aside_canvas_state", Json::object(), Json()},
      {"save_canvas_state", {{"state", board}}, Json()},
      {"load_canvas_state", Json::object(), Json(board)},
      // The page's own storage, kept across launches in the data directory.
      {"page_storage_get", {{"key", "canvas-theme"}}, Json(), RunOn::main_thread},
      {"page_storage_set", {{"key", "canvas-theme"}, {"value", "midnight"}}, Json(), RunOn::main_thread},
      {"page_storage_get", {{"key", "canvas-theme"}}, Json("midnight")},
      {"set_window_movable", {{"movable", true}}, Json(), RunOn::main_thread},
      {"set_window_movable", {{"movable", false}}, Json()},
      {"set_window_movable", Json::object(),
       error("invalid args `movable` for command `set_window_movable`: command set_window_movable missing required "
             "key movable")},
      // The chat panel's token, one keyring entry per card.
      {"get_chat_token", {{"cardId", "dict-1"}}, Json(), RunOn::task},
      {"set_chat_token", {{"cardId", "dict-1"}, {"token", "syt_abc"}}, Json(), RunOn::task},
      {"set_chat_token", {{"cardId", "dict-2"}, {"token", "syt_other"}}, Json()},
      {"get_chat_token", {{"cardId", "dict-1"}}, Json("syt_abc")},
      {"set_chat_token", {{"cardId", "dict-1"}, {"token", ""}}, Json()},
      {"get_chat_token", {{"cardId", "dict-1"}}, Json()},
      {"get_chat_token", {{"cardId", "dict-2"}}, Json("syt_other")},
      // Emptying an input that never held a token is no error.
      {"set_chat_token", {{"cardId", "dict-3"}, {"token", ""}}, Json()},
      {"get_chat_token", {{"cardId", ""}}, error("chat token: the card id is empty")},
      {"set_chat_token", {{"cardId", "dict-1"}},
       error("invalid args `token` for command `set_chat_token`: command set_chat_token missing required key token")},
      // Blueprints: the check, and the runs' registry.
      {"blueprint_parse", {{"yaml", "name: B\nnodes:\n  - {id: a, run: echo hi}"}},
       core::json::OrderedJson::parse(
           R"({"nodes":[{"id":"a","name":"a","node_type":"shell","run":"echo hi","goal":null,"cwd":null,)"
           R"("timeout_secs":null,"env":null,"depends_on":[],"on_failure":"stop"}],"topo_order":["a"],)"
           R"("recipe_name":"B"})"),
       RunOn::main_thread},
      {"blueprint_parse", {{"yaml", "nodes:\n  - {id: a, depends_on: [a]}"}},
       error("Cycle detected in depends_on graph")},
      {"blueprint_parse", {{"yaml", 3}},
       error("invalid args `yaml` for command `blueprint_parse`: invalid type: integer `3`, expected a string")},
      {"blueprint_run", {{"runId", "r1"}, {"yaml", "nodes:\n  - {id: a}\n  - {id: a}"}},
       error("Duplicate node id: 'a'"), RunOn::task},
      {"blueprint_run", {{"yaml", "nodes: []"}},
       error("invalid args `runId` for command `blueprint_run`: command blueprint_run missing required key runId")},
      {"blueprint_status", {{"runId", "r1"}}, Json(false), RunOn::main_thread},
      {"blueprint_cancel", {{"runId", "unknown"}}, Json(), RunOn::main_thread},
      {"blueprint_clear", {{"runId", "unknown"}}, Json(), RunOn::main_thread},
      {"blueprint_status", Json::object(),
       error("invalid args `runId` for command `blueprint_status`: command blueprint_status missing required key "
             "runId")},
      // The terminals' commands: the menu at once, the panes as tasks.
      {"show_terminal_context_menu", {{"paneId", "term-1"}},
       error("invalid args `selection` for command `show_terminal_context_menu`: command "
             "show_terminal_context_menu missing required key selection"),
       RunOn::main_thread},
      {"create_pane", {{"id", "term-1"}, {"rows", 70000}, {"cols", 80}},
       error("invalid args `rows` for command `create_pane`: invalid value: integer `70000`, expected u16"),
       RunOn::task},
      {"write_pane", {{"id", "term-1"}, {"data", {104, 105}}}, error("no such pane"), RunOn::task},
      {"resize_pane", {{"id", "term-1"}, {"rows", 40}, {"cols", 120}}, Json(), RunOn::task},
      {"get_pane_buffer", {{"id", "term-1"}}, Json(""), RunOn::task},
      {"close_pane", {{"id", "term-1"}}, Json(), RunOn::task},
      {"get_shell", Json::object(), Json("/bin/sh"), RunOn::task},
      // The hub link's commands are on the same surface, as tasks.
      {"hub_get_recent", {{"limit", 5}}, error("Pellmoor not configured"), RunOn::task},
      {"hub_host", Json::object(), error("not configured"), RunOn::task},
      // Names match exactly.
      {"Load_canvas_state", Json::object(), error("command Load_canvas_state not found")},
      {"load_canvas_state ", Json::object(), error("command load_canvas_state  not found")},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + s.name + " " + s.args.dump());
    EXPECT_EQ(call(s.name, s.args), s.answer);
    if (s.runs) {
      const auto* command = page_.registry().find(s.name);
      ASSERT_NE(command, nullptr);
      EXPECT_EQ(command->run_on, *s.runs);
    }
  }
  const auto set_aside = core::files::read_file(data_dir_ / "canvas_state.json.1718000000123.unread");
  EXPECT_EQ(set_aside.value_or("(unreadable)"), "");
  EXPECT_TRUE(std::filesystem::exists(data_dir_ / "page_storage.json"));
  // Kept under the canvas's own keyring service, the card's id as the account.
  auto kept = keychain_->get("com.tindleworks.tessaly.chat-token", "dict-2");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::optional<std::string>("syt_other"));
}

// Takes connections and never answers them: the kernel completes them into
// the backlog of a socket that is never accepted from.
class SilentHub {
 public:
  SilentHub() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_.get(), 64) == 0 &&
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  std::uint16_t port() const { return port_; }
  // Every connection waiting is reset.
  void close() { fd_.reset(); }

 private:
  core::proc::Fd fd_;
  std::uint16_t port_ = 0;
};

// Typing never waits on an outside peer: with a vault and a hub that take
// every connection and never answer, and more calls waiting on them than
// the pool has threads, a pane still runs what is typed into it, and the
// other commands are answered.
TEST_F(CommandsTest, APaneRunsWhatIsTypedWhileTheVaultAndTheHubHang) {
  ASSERT_TRUE(core::files::create_private_dir(env_.home() / ".lockmere"));
  lockmere::testing::ScriptedVault vault(env_.home() / ".lockmere" / "canvas.sock");
  vault.answer(std::nullopt);
  SilentHub hub;
  ASSERT_NE(hub.port(), 0);
  auto identity = core::tls::generate_self_signed({"127.0.0.1"});
  ASSERT_TRUE(identity) << identity.error().chain();
  ASSERT_EQ(call("hub_configure",
                 {{"host", "127.0.0.1"}, {"port", hub.port()}, {"certPem", identity->cert_pem}, {"token", "t"}}),
            CommandResult(Json()));
  auto printed = [this] {
    std::string joined;
    for (const auto& e : pane_events_->emitted())
      if (e.event == "pty-output-t") joined += core::base64::decode(e.payload.get<std::string>()).value();
    return joined;
  };
  ASSERT_EQ(call("create_pane", {{"id", "t"}, {"rows", 24}, {"cols", 80}}), CommandResult(Json()));
  ASSERT_TRUE(core::testing::eventually([&] { return !printed().empty(); }));  // its prompt

  auto answered = std::make_shared<std::atomic<int>>(0);
  constexpr int kEach = 4;
  for (int i = 0; i < kEach; ++i)
    for (const char* command : {"lockmere_list_secrets", "hub_get_recent"})
      page_.dispatcher().invoke(command, core::shell::Args(command, Json::object()), {"main", true},
                                [answered](CommandResult) { ++*answered; });
  // More wait on the vault at once than the pool has threads, and a task
  // command is still answered.
  ASSERT_TRUE(core::testing::eventually([&] { return vault.requests().size() == kEach; })) << vault.requests().size();
  EXPECT_EQ(call("get_chat_token", {{"cardId", "dict-1"}}), CommandResult(Json()));

  ASSERT_EQ(call("write_pane", {{"id", "t"}, {"data", Json::array({'e', 'c', 'h', 'o', ' ', 'h', 'i', '$', '(', '(',
                                                                   '1', '+', '1', ')', ')', '\r'})}}),
            CommandResult(Json()));
  EXPECT_TRUE(core::testing::eventually([&] { return printed().find("hi2") != std::string::npos; })) << printed();
  EXPECT_EQ(answered->load(), 0);

  // Let go, every call is answered.
  hub.close();
  EXPECT_TRUE(core::testing::eventually([&] {
    vault.release("{\"ok\":false}");
    return *answered == 2 * kEach;
  })) << *answered;
  EXPECT_EQ(call("close_pane", {{"id", "t"}}), CommandResult(Json()));
}

// The page saves its board over the bridge, and a board outgrows the
// bridge's usual limit for a call long before the board's own.
TEST_F(CommandsTest, ABigBoardIsSavedOverTheBridgeWhereOtherCallsStaySmall) {
  auto bridge = core::shell::BridgeServer::start({}, page_.dispatcher());
  ASSERT_TRUE(bridge) << bridge.error().chain();
  const std::string url = (*bridge)->add_window("main", "index.html");
  const core::shell::testing::BridgeAddress page{"http://127.0.0.1:" + std::to_string((*bridge)->port()),
                                                 url.substr(url.find("#token=") + 7)};
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string board = R"({"cards":[{"id":"n1","text":")" + std::string(3 * kMiB, 'x') + R"("}]})";
  const std::string big = core::json::compact(Json{{"state", board}});

  auto saved = core::shell::testing::call_command(page, "save_canvas_state", big);
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, "null");
  EXPECT_EQ(call("load_canvas_state", Json::object()), CommandResult(Json(board)));

  auto other = core::shell::testing::call_command(page, "set_window_movable", big);
  EXPECT_EQ(other.status, 413);
  EXPECT_EQ(other.body, R"({"error":"invalid request body: length limit exceeded: command set_window_movable takes )"
                        R"(at most 2 MiB"})");

  // Past the board's limit the answer comes on the header alone.
  core::testing::RawPeer raw((*bridge)->port(), false);
  ASSERT_TRUE(raw.ready());
  ASSERT_TRUE(raw.send("POST /ipc/save_canvas_state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string((*bridge)->port()) +
                       "\r\nAuthorization: Bearer " + page.token + "\r\nContent-Length: " +
                       std::to_string(64 * kMiB + 1) + "\r\n\r\n"));
  std::string seen;
  EXPECT_TRUE(raw.read_until("command save_canvas_state takes at most 64 MiB", std::chrono::seconds(10), &seen))
      << seen;
  EXPECT_EQ(seen.rfind("HTTP/1.1 413 ", 0), 0u) << seen;
  EXPECT_EQ(call("load_canvas_state", Json::object()), CommandResult(Json(board)));
}

// A window waiting to close goes with the first save that succeeds, not
// with a refused one.
TEST_F(CommandsTest, AWindowWaitingToCloseGoesWithTheNextSave) {
  EXPECT_EQ(call("save_canvas_state", {{"state", "{}"}}), CommandResult(Json()));
  EXPECT_EQ(closed_, 0);
  std::promise<core::shell::CloseVerdict> verdict;
  page_.main_loop().post([&] { verdict.set_value(save_on_close_->on_close_requested("main")); });
  EXPECT_EQ(verdict.get_future().get(), core::shell::CloseVerdict::keep);
  EXPECT_FALSE(call("save_canvas_state", Json::object()));
  std::filesystem::remove_all(data_dir_);
  EXPECT_EQ(call("save_canvas_state", {{"state", "{\"v\":2}"}}), CommandResult(error("No such file or directory")));
  EXPECT_EQ(closed_, 0);
  std::filesystem::create_directory(data_dir_);
  EXPECT_EQ(call("save_canvas_state", {{"state", "{\"v\":2}"}}), CommandResult(Json()));
  EXPECT_EQ(call("load_canvas_state", Json::object()), CommandResult(Json("{\"v\":2}")));
  EXPECT_EQ(closed_, 1);
}

// The registry as the card reaches it: a run is registered until its own
// end, clearing forgets it without stopping it, and a second run under the
// same id takes over the entry.
TEST_F(CommandsTest, BlueprintRunsThroughTheCommands) {
  auto waits = [](const std::string& step) {
    return Json{{"runId", "r1"}, {"yaml", "nodes:\n  - {id: " + step + ", type: agentic, goal: wait}"}};
  };
  auto emitted = [this](const std::string& event, const std::string& step) {
    int n = 0;
    for (const auto& e : run_events_->emitted()) n += e.event == event && e.payload.value("node_id", "") == step;
    return n;
  };
  auto status = [&] { return call("blueprint_status", {{"runId", "r1"}}); };

  EXPECT_EQ(call("blueprint_run", waits("first")), CommandResult(Json()));
  EXPECT_EQ(status(), CommandResult(Json(true)));
  EXPECT_EQ(call("blueprint_status", {{"runId", "R1"}}), CommandResult(Json(false)));
  ASSERT_TRUE(core::testing::eventually([&] { return emitted("blueprint:agentic-goal", "first") == 1; }));
  EXPECT_EQ(call("blueprint_cancel", {{"runId", "r1"}}), CommandResult(Json()));
  ASSERT_TRUE(core::testing::eventually([&] { return status() == CommandResult(Json(false)); }));
  EXPECT_EQ(emitted("blueprint:node-done", "first"), 1);

  // Cleared while it runs: it goes on, out of the commands' reach.
  EXPECT_EQ(call("blueprint_run", waits("cleared")), CommandResult(Json()));
  EXPECT_EQ(call("blueprint_clear", {{"runId", "r1"}}), CommandResult(Json()));
  EXPECT_EQ(status(), CommandResult(Json(false)));
  EXPECT_EQ(call("blueprint_cancel", {{"runId", "r1"}}), CommandResult(Json()));
  // A second run under the same id takes the entry: the cancel reaches it alone.
  EXPECT_EQ(call("blueprint_run", waits("second")), CommandResult(Json()));
  ASSERT_TRUE(core::testing::eventually([&] { return emitted("blueprint:agentic-goal", "second") == 1; }));
  EXPECT_EQ(call("blueprint_cancel", {{"runId", "r1"}}), CommandResult(Json()));
  ASSERT_TRUE(core::testing::eventually([&] { return status() == CommandResult(Json(false)); }));
  EXPECT_EQ(emitted("blueprint:node-done", "second"), 1);
  EXPECT_EQ(emitted("blueprint:agentic-goal", "cleared"), 1);
  EXPECT_EQ(emitted("blueprint:node-done", "cleared"), 0) << "the cleared run still waits for its goal";
}

}  // namespace
}  // namespace tessaly
