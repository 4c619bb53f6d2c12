// The vault card's commands against canvas.sock: served by the vault's own
// code for the real answers, by a scripted socket for the replies a vault
// should never give, and by one that never answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "canvas/lockmere/vault_command_surface.hpp"
#include "core/base/files.hpp"
#include "core/net/local_server.hpp"
#include "core/os/clipboard/fake/memory_clipboard.hpp"
#include "canvas/lockmere/tests/scripted_vault.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/tests/socket_host.hpp"

namespace tessaly::lockmere {
namespace {

using namespace std::chrono_literals;
using core::json::Json;
using core::json::OrderedJson;
using core::shell::CommandResult;

// Gives the tables a short way to write a failure that converts to CommandResult, beside rows that
// hold plain JSON.
std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

// Answers as text, so a mismatch reads plainly.
std::string shown(const CommandResult& r) { return r ? "ok " + r->dump() : "error " + r.error(); }

// Answers are compared as dumped text, so the key order here is part of the expectation; ordered
// JSON keeps it as written.
OrderedJson status(bool running, bool locked, std::uint64_t count) {
  return {{"running", running}, {"locked", locked}, {"secret_count", count}};
}

// Gives each test its own home directory, clipboard and command registry. The vault is not served
// until a test asks for it, so tests can also run with no vault, a stale socket or a scripted one.
class VaultClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard callback runs its argument at once on the calling thread, so a copied value
    // can be checked as soon as the command returns.
    ASSERT_TRUE(register_vault_commands(registry_, socket_, [this](auto use) { use(clipboard_); }));
  }

  CommandResult call(const std::string& name, Json args = Json::object()) {
    const auto* command = registry_.find(name);
    // An unknown name comes back as an error, so a comparison shows it as text instead of
    // dereferencing null.
    if (!command) return error("no command " + name);
    return command->run(core::shell::Args(name, std::move(args)));
  }

  // The vault's canvas.sock where the canvas looks first: ~/.lockmere.
  void serve_vault() {
    // Creates the vault with two secrets and leaves it unlocked. They differ in how they are
    // added: "hidden" directly with tags and notes, "agent" through the mcp call, which is what
    // gives them different origins and ai_accessible values in the expected list.
    host_.emplace(env_.home() / ".lockmere");
    auto v = host_->vault->lock();
    ASSERT_TRUE(v->unlock("pw"));
    ASSERT_TRUE(v->add_secret({.name = "hidden",
                               .kind = ::lockmere::SecretKind::Password,
                               .fields = {{"password", "p1"}, {"user", "u1"}},
                               .tags = {"work", "mail"},
                               .notes = "the mail login"}));
    ASSERT_TRUE(v->mcp_add_secret("agent", ::lockmere::SecretKind::ApiKey, {{"key", "k1"}}, ""));
  }

  // The vault makes the ids itself, so expectations have to look them up; an unknown name gives an
  // empty string.
  std::string id_of(const std::string& name) {
    const auto all = host_->vault->lock()->db().list_secrets().value();
    for (const auto& s : all)
      if (s.name == name) return s.id;
    return {};
  }

  // Declared first and so destroyed last: the socket host, declared at the end, is gone before the
  // home directory it serves from.
  core::testing::IsolatedEnv env_;
  VaultSocket socket_{.path = canvas_socket_path, .time_limit = 10s};
  core::os::MemoryClipboard clipboard_;
  core::shell::CommandRegistry registry_;
  std::optional<::lockmere::testing::SocketHost> host_;
};

// One session against the vault, in order: each answer depends on what came before.
TEST_F(VaultClient, EveryCommandAgainstTheVaultsOwnSocket) {
  serve_vault();
  // "agent" is expected first although it was added second. The comparison is on text, so the
  // order of the array and of the keys both count.
  const OrderedJson secrets = {{{"id", id_of("agent")},
                         {"name", "agent"},
                         {"kind", "ApiKey"},
                         {"ai_accessible", true},
                         {"tags", OrderedJson::array()},
                         {"origin", "claude"},
                         {"notes", ""}},
                        {{"id", id_of("hidden")},
                         {"name", "hidden"},
                         {"kind", "Password"},
                         {"ai_accessible", false},
                         {"tags", {"work", "mail"}},
                         {"origin", "human"},
                         {"notes", "the mail login"}}};
  struct Step {
    std::string name;
    Json args;
    CommandResult answer;
    std::optional<std::string> clipboard = std::nullopt;  // checked where given
  };
  const std::string locked = "Vault is locked";
  // The state runs from unlocked with two secrets, through a refused password, to locked, where
  // the status reports a count of 0 and reads are refused. Locking a second time still succeeds.
  // After "pw" unlocks it again, the copy that was refused while locked puts "p1" on the
  // clipboard.
  const std::vector<Step> steps = {
      {"lockmere_status", Json::object(), status(true, false, 2)},
      {"lockmere_list_secrets", Json::object(), secrets},
      {"lockmere_get_field_names", {{"name", "agent"}}, Json{{"fields", {"key"}}}},
      {"lockmere_get_field_names", {{"name", "nobody"}}, error("Not found: nobody")},
      {"lockmere_copy_field", {{"name", "hidden"}, {"field", "user"}}, Json(), "u1"},
      // The vault's refusal, and the clipboard keeps what it had.
      {"lockmere_copy_field", {{"name", "hidden"}, {"field", "pin"}}, error("Field 'pin' not found"), "u1"},
      {"lockmere_copy_field", {{"name", "nobody"}, {"field", "user"}}, error("Not found: nobody"), "u1"},
      {"clipboard_read_text", Json::object(), Json("u1")},
      {"lockmere_unlock", {{"password", "wrong"}}, error("Encryption error: Wrong password or corrupt vault")},
      {"lockmere_lock", Json::object(), Json()},
      {"lockmere_status", Json::object(), status(true, true, 0)},
      {"lockmere_list_secrets", Json::object(), error(locked)},
      {"lockmere_get_field_names", {{"name", "hidden"}}, error(locked)},
      {"lockmere_copy_field", {{"name", "hidden"}, {"field", "password"}}, error(locked), "u1"},
      {"lockmere_lock", Json::object(), Json()},
      {"lockmere_unlock", {{"password", "pw"}}, Json()},
      {"lockmere_copy_field", {{"name", "hidden"}, {"field", "password"}}, Json(), "p1"},
      // Arguments are checked before anything is sent.
      {"lockmere_get_field_names", Json::object(),
       error("invalid args `name` for command `lockmere_get_field_names`: command lockmere_get_field_names missing "
             "required key name")},
      {"lockmere_copy_field", {{"name", "hidden"}},
       error("invalid args `field` for command `lockmere_copy_field`: command lockmere_copy_field missing required "
             "key field")},
      {"lockmere_unlock", {{"password", 7}},
       error("invalid args `password` for command `lockmere_unlock`: invalid type: integer `7`, expected a string")},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(shown(call(s.name, s.args)), shown(s.answer)) << s.name << " " << s.args.dump();
    // Refused copies name the earlier value "u1" here, which proves that a failure neither clears
    // nor overwrites the clipboard.
    if (s.clipboard) {
      EXPECT_EQ(clipboard_.read_text().value_or("<empty>"), *s.clipboard) << s.name;
    }
  }
  // The secret's own field names, in whatever order the vault keeps them.
  auto names = call("lockmere_get_field_names", {{"name", "hidden"}});
  // Stops the test before the answer is dereferenced if the call failed.
  ASSERT_TRUE(names);
  auto fields = (*names)["fields"].get<std::vector<std::string>>();
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(fields, (std::vector<std::string>{"password", "user"}));
}

// The two paths give different system errors: connecting to a path with no file reports that it
// does not exist, while a socket file without a listener refuses the connection. The commands pass
// on that distinction in their text.
TEST_F(VaultClient, WithoutAVaultEveryCommandSaysSoAndStatusIsNotRunning) {
  const std::string missing = "Hoardwell not running: No such file or directory";
  const std::string refused = "Hoardwell not running: Connection refused";
  // A socket file left by a vault that has gone: nobody listens on it.
  const auto stale = env_.root() / "stale.sock";
  {
    // Binding a real server and stopping it leaves a genuine socket file; an ordinary file would
    // not stand for a vault that has gone.
    core::net::Runtime runtime(1);
    auto server = core::net::LocalServer::start(runtime, stale, [](auto, auto) {}, {});
    ASSERT_TRUE(server);
    server->stop();
    runtime.stop();
  }
  // If stopping the server removed the file, the second pass would meet the missing-file error
  // instead of the refusal.
  ASSERT_TRUE(std::filesystem::exists(stale));
  // This test never calls serve_vault, so the first path does not exist.
  for (const auto& [path, text] : {std::pair{env_.home() / ".lockmere" / "canvas.sock", missing}, {stale, refused}}) {
    socket_.path = [path] { return path; };
    // The commands are registered into an empty registry for each path, so the changed socket_ is
    // used and no name is added twice.
    registry_ = {};
    ASSERT_TRUE(register_vault_commands(registry_, socket_, [this](auto use) { use(clipboard_); }));
    // Status is the exception: an unreachable vault is a successful answer with running false,
    // locked true and count 0, while the other vault commands return the error.
    EXPECT_EQ(shown(call("lockmere_status")), shown(status(false, true, 0))) << path;
    EXPECT_EQ(shown(call("lockmere_list_secrets")), shown(error(text))) << path;
    EXPECT_EQ(shown(call("lockmere_get_field_names", {{"name", "a"}})), shown(error(text))) << path;
    EXPECT_EQ(shown(call("lockmere_copy_field", {{"name", "a"}, {"field", "b"}})), shown(error(text))) << path;
    EXPECT_EQ(shown(call("lockmere_unlock", {{"password", "pw"}})), shown(error(text))) << path;
    EXPECT_EQ(shown(call("lockmere_lock")), shown(error(text))) << path;
  }
  // Reading the clipboard needs no vault, so its error concerns the clipboard alone; it also shows
  // that the failed copies left nothing there.
  EXPECT_EQ(shown(call("clipboard_read_text")), shown(error("clipboard holds no text")));
}

// Where the canvas looks, worked out again for every request.
TEST_F(VaultClient, FindsTheVaultThroughThePreferenceFile) {
  const auto prefs = env_.home() / ".lockmere-prefs.json";
  const auto elsewhere = env_.root() / "elsewhere";
  struct Case {
    std::string prefs;  // empty: no file
    bool served_elsewhere;
  };
  // The one valid preference sits between cases that expect the default, so both the switch away
  // and the return are checked with the same registered commands.
  const Case cases[] = {
      {"", false},
      {R"({"vault_path":")" + elsewhere.string() + R"("})", true},
      // Anything else in the file is no preference: the default directory.
      {R"({"vault_path":7})", false},
      {"not json", false},
      {R"(["x"])", false},
  };
  serve_vault();
  ::lockmere::testing::SocketHost other(elsewhere);
  // Nothing is added to this vault, so it reports 0 secrets while unlocked. The locked one at home
  // also reports 0, which leaves the locked flag as the only difference between the two answers.
  ASSERT_TRUE(other.vault->lock()->unlock("pw"));
  // Locked at home, unlocked elsewhere: the status says which one answered.
  ASSERT_TRUE(call("lockmere_lock"));
  for (const auto& c : cases) {
    // Removing a file that does not exist is not an error for std::filesystem, as happens in the
    // first case.
    if (c.prefs.empty()) std::filesystem::remove(prefs);
    else ASSERT_TRUE(core::files::write_atomic(prefs, c.prefs, 0644));
    EXPECT_EQ(shown(call("lockmere_status")), shown(status(true, !c.served_elsewhere, 0))) << c.prefs;
  }
}

TEST_F(VaultClient, ReadsOddRepliesWithTheirOwnTexts) {
  const auto dir = env_.home() / ".lockmere";
  // A socket can only be bound in a directory that exists, and serve_vault is not there to make
  // it.
  ASSERT_TRUE(core::files::create_private_dir(dir));
  testing::ScriptedVault vault(dir / "canvas.sock");
  // Left open on purpose, without its notes and closing brace, so that each case can finish it
  // differently. It is 116 characters long and follows a 19-character prefix: a brace right after
  // it is column 136, and a null for notes ends at column 148. The created_at and icon members do
  // not appear in the expected answers.
  const std::string secret = R"({"id":"1","name":"a","kind":"Generic","ai_accessible":true,"tags":["t"],)"
                             R"("origin":"shared","created_at":1,"icon":null)";
  struct Case {
    std::string reply;
    std::string command;
    Json args;
    CommandResult answer;
  };
  const Json field = {{"name", "a"}, {"field", "f"}};
  // Only a boolean true counts as ok: the text "true", the number 1 and a missing member are all
  // failures. The error is used only if it is text, so 5 gives way to the command's fallback while
  // "x" is passed on even without an ok member. Status is lenient: a mistyped locked reads as
  // true, a count of -1 as 0, and a refusal as not running.
  const Case cases[] = {
      {R"({"ok":true,"data":{"locked":false,"secret_count":3}})", "lockmere_status", {}, status(true, false, 3)},
      {R"({"ok":true})", "lockmere_status", {}, status(true, true, 0)},
      {R"({"ok":true,"data":{"locked":"no","secret_count":-1}})", "lockmere_status", {}, status(true, true, 0)},
      {R"({"ok":false,"error":"Vault is locked"})", "lockmere_status", {}, status(false, true, 0)},
      // Without a text error, each command's own fallback.
      {R"({"ok":false})", "lockmere_lock", {}, error("Lock failed")},
      {R"({"ok":"true","error":5})", "lockmere_unlock", {{"password", "p"}}, error("Unlock failed")},
      {R"({"ok":1})", "lockmere_list_secrets", {}, error("Failed")},
      {R"({"error":"x"})", "lockmere_get_field_names", {{"name", "a"}}, error("x")},
      {R"({"ok":false})", "lockmere_copy_field", field, error("Failed")},
      {R"({"ok":true,"data":[]})", "lockmere_list_secrets", {}, Json::array()},
      {R"({"ok":true,"data":[)" + secret + R"(,"notes":"n"}]})", "lockmere_list_secrets", {},
       OrderedJson{{{"id", "1"},
             {"name", "a"},
             {"kind", "Generic"},
             {"ai_accessible", true},
             {"tags", {"t"}},
             {"origin", "shared"},
             {"notes", "n"}}}},
      // One secret that does not read fails the whole list, with the reader's message.
      {R"({"ok":true,"data":[)" + secret + "}]}", "lockmere_list_secrets", {},
       error("0: missing field `notes` at line 1 column 136")},
      {R"({"ok":true,"data":[)" + secret + R"(,"notes":null}]})", "lockmere_list_secrets", {},
       error("0: notes: invalid type: null, expected a string at line 1 column 148")},
      {R"({"ok":true,"data":{}})", "lockmere_list_secrets", {},
       error("invalid type: map, expected a sequence at line 1 column 20")},
      {R"({"ok":true})", "lockmere_list_secrets", {}, error("invalid type: null, expected a sequence at line 1 column 0")},
      {R"({"ok":true,"data":{"fields":["a",2]}})", "lockmere_get_field_names", {{"name", "a"}},
       error("fields: 1: invalid type: integer `2`, expected a string at line 1 column 34")},
      {R"({"ok":true,"data":{}})", "lockmere_get_field_names", {{"name", "a"}},
       error("missing field `fields` at line 1 column 20")},
      {R"({"ok":true,"data":{"value":3}})", "lockmere_copy_field", field, error("No value returned")},
      {R"({"ok":true,"data":{}})", "lockmere_copy_field", field, error("No value returned")},
      {R"({"ok":true,"data":{"value":"v"}})", "lockmere_copy_field", field, Json()},
      {R"({"ok":tru})", "lockmere_lock", {}, error("Parse error: expected ident at line 1 column 10")},
      {"", "lockmere_lock", {}, error("Parse error: EOF while parsing a value at line 1 column 0")},
  };
  for (const auto& c : cases) {
    vault.answer(c.reply);
    // Rows with {} for their arguments hold null JSON, which is replaced by the empty object a
    // command without arguments is called with.
    EXPECT_EQ(shown(call(c.command, c.args.is_null() ? Json::object() : c.args)), shown(c.answer)) << c.reply;
  }
  // Only one copy row succeeds, so "v" can have come from no other reply.
  EXPECT_EQ(clipboard_.read_text().value_or("<empty>"), "v");
  // Each command's request, compact and without a line feed.
  vault.answer(R"({"ok":true})");
  // The cases above have already filled the request log, so the comparison starts from this
  // position.
  const auto before = vault.requests().size();
  // These answers are ignored, because only what reached the socket is checked.
  call("lockmere_status");
  call("lockmere_list_secrets");
  call("lockmere_get_field_names", {{"name", "n"}});
  call("lockmere_copy_field", {{"name", "n"}, {"field", "f"}});
  call("lockmere_unlock", {{"password", "p w"}});
  call("lockmere_lock");
  const auto sent = vault.requests();
  // The keys come in alphabetical order, so field stands before name. Listing field names and
  // copying a field use the same cmd; the copy merely adds the field it wants.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
            (std::vector<std::string>{R"({"cmd":"vault_status"})", R"({"cmd":"list_all_secrets"})",
                                      R"({"cmd":"get_secret_fields","name":"n"})",
                                      R"({"cmd":"get_secret_fields","field":"f","name":"n"})",
                                      R"({"cmd":"unlock_vault","password":"p w"})", R"({"cmd":"lock_vault"})"}));
}

// A vault that takes the connection and never answers holds a command for
// the time limit only, and never the interface thread.
TEST_F(VaultClient, AVaultThatNeverAnswersCostsTheTimeLimit) {
  const auto dir = env_.home() / ".lockmere";
  ASSERT_TRUE(core::files::create_private_dir(dir));
  testing::ScriptedVault vault(dir / "canvas.sock");
  vault.answer(std::nullopt);
  // Short enough to wait out twice, and the figure reappears in the expected error text.
  socket_.time_limit = 200ms;
  registry_ = {};
  ASSERT_TRUE(register_vault_commands(registry_, socket_, [this](auto use) { use(clipboard_); }));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shown(call("lockmere_unlock", {{"password", "pw"}})), shown(error("Hoardwell did not answer within 200 ms")));
  EXPECT_EQ(shown(call("lockmere_status")), shown(status(false, true, 0)));
  // Two waits of 200 ms should take about 400 ms. The bound leaves room for a slow machine yet
  // stays under the fixture's usual 10 s limit, so a command still using that would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Through the dispatcher, as the page calls: while the vault keeps the
  // request, the main loop goes on serving.
  socket_.time_limit = 20s;
  registry_ = {};
  ASSERT_TRUE(register_vault_commands(registry_, socket_, [this](auto use) { use(clipboard_); }));
  auto table = core::shell::PermissionTable::build({});
  ASSERT_TRUE(table);
  core::shell::MainLoop loop;
  core::shell::TaskPool pool(2);
  // The loop gets a thread of its own, leaving the test's thread free to act as the page and as
  // the vault's script.
  std::thread main_thread([&] { loop.run(); });
  core::shell::Dispatcher dispatcher(registry_, *table, loop, pool);
  // Emptying the held list here means that the later release counts the copy request alone.
  EXPECT_EQ(vault.release(R"({"ok":false})"), 2u);  // the two that timed out
  // The wait below ends when the count passes this number, or after 500 rounds of 10 ms.
  const std::size_t sent_before = vault.requests().size();
  std::promise<CommandResult> answered;
  dispatcher.invoke("lockmere_copy_field", core::shell::Args("lockmere_copy_field", {{"name", "a"}, {"field", "b"}}),
                    {"main", true}, [&](CommandResult r) { answered.set_value(std::move(r)); });
  auto answer = answered.get_future();
  // The request has reached the vault before the main loop is asked.
  for (int i = 0; i < 500 && vault.requests().size() == sent_before; ++i) std::this_thread::sleep_for(10ms);
  std::promise<bool> main_free;
  // If the command were occupying the main loop, this task would not run and the wait on it would
  // end in a timeout.
  loop.post([&] { main_free.set_value(true); });
  EXPECT_EQ(main_free.get_future().wait_for(10s), std::future_status::ready);
  // A zero wait only polls: the command must still be unanswered, otherwise the free main loop
  // would prove nothing.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  // Exactly one held request is released, the copy, and its value lets the waiting command finish.
  EXPECT_EQ(vault.release(R"({"ok":true,"data":{"value":"v"}})"), 1u);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(shown(answer.get()), shown(Json()));
  // Read only after the answer has arrived, since the copy is made on another thread.
  EXPECT_EQ(clipboard_.read_text().value_or("<empty>"), "v");
  // The loop has to be told to end before the join, which would otherwise wait for ever.
  loop.quit();
  main_thread.join();
}

}  // namespace
}  // namespace tessaly::lockmere
