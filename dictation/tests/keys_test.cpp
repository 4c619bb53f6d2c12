// API keys in a real keyring: gnome-keyring's Secret Service on a private
// session bus, its login keyring made with an empty password in a private
// home. Each test runs in a process of its own (libsecret keeps its bus).

#include "dictation/keys.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/os/secrets/linux/libsecret_store.hpp"
#include "core/shell/args.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/commands/keys_commands.hpp"

namespace murmelle {
namespace {

using core::json::Json;

// A session bus of its own that can start no services, so only what the
// test starts answers on it.
class PrivateBus {
 public:
  // Writes the bus's config, starts it and puts its address in the environment. Child processes
  // started later inherit the address, so the keyring, dbus-send and the next run meet on the same
  // bus.
  explicit PrivateBus(const std::filesystem::path& dir) {
    const auto config = dir / "bus.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir.string()
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    // Without forking, the daemon stays the child process held here. It prints its address on
    // standard output, where `line` picks it up.
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--nofork", "--print-address=1",
                                          "--config-file=" + config.string()});
    if (auto address = bus_->line()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  }
  // The bus itself answers this question, so asking does not need the service to be running. A
  // failed call prints no "boolean true" and counts as no owner.
  bool has_owner(const char* name) const {
    auto reply = core::testing::run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                             std::string("string:") + name});
    return reply.out.find("boolean true") != std::string::npos;
  }

 private:
  // Optional because the process can start only after the constructor's body has written the
  // config.
  std::optional<core::testing::ChildProcess> bus_;
};

// gnome-keyring's secrets component, its login keyring unlocked with an
// empty password (made so on its first start).
class Keyring {
 public:
  explicit Keyring(const PrivateBus& bus) : bus_(bus) { start(); }
  void start() {
    daemon_.emplace(std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                    core::testing::Stdin::pipe);
    // The daemon reads the unlocking password from its standard input: the bare newline gives the
    // empty one, and closing the input ends it.
    daemon_->write("\n");
    daemon_->close_input();
    // Owning the name means that clients can reach the service. The result is kept for the fixture
    // to check, as a constructor cannot end the test.
    ready_ = core::testing::eventually([&] { return bus_.has_owner("org.freedesktop.secrets"); });
  }
  void stop() {
    daemon_->signal(SIGTERM);
    daemon_->wait();
    daemon_.reset();
    // Waits until the bus has dropped the name. Otherwise a `start` right after could see the old
    // owner and report ready too early.
    core::testing::eventually([&] { return !bus_.has_owner("org.freedesktop.secrets"); });
  }
  bool ready() const { return ready_; }

 private:
  // Held by reference, so the bus must outlive the keyring.
  const PrivateBus& bus_;
  std::optional<core::testing::ChildProcess> daemon_;
  bool ready_ = false;
};

// The four commands over the desktop keyring, as the page calls them.
struct KeyCommands {
  std::shared_ptr<core::os::SecretStore> store = core::os::make_libsecret_store();
  core::shell::CommandRegistry registry;
  KeyCommands() { EXPECT_TRUE(core::shell::add_all(registry, keys_commands(store))); }
  core::shell::CommandResult run(const char* name, Json args) const {
    return registry.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  // Results are compared as JSON text, which keeps an absent key (null) apart from an empty one (a
  // pair of quotes).
  std::string answer(const char* name, Json args) const {
    auto r = run(name, std::move(args));
    return r ? core::json::compact(*r) : "error: " + r.error();
  }
};

class KeysOnAKeyring : public ::testing::Test {
 protected:
  // The order of these members matters: the directory must exist for the bus, and the bus for the
  // keyring. Destruction runs in reverse, so the keyring goes first.
  core::testing::IsolatedEnv env;
  PrivateBus bus{env.root()};
  Keyring keyring{bus};
  void SetUp() override { ASSERT_TRUE(keyring.ready()) << "gnome-keyring did not take the bus"; }
};

// The steps build on each other. For example, the second set replaces the first key, and the last
// delete fails because an earlier step already removed the entry.
TEST_F(KeysOnAKeyring, SetReplaceHasGetDelete) {
  KeyCommands keys;
  // Set before the logger starts, so that no colour codes split the log text searched below.
  core::testing::ScopedEnvVar no_colour("NO_COLOR", "1");
  core::log::init_stamped("murmelle=info");
  core::testing::CapturedOutput output;
  const std::string first = "gsk_first-key-7Qx";
  const std::string second = "gsk_second-key-9Rz";
  struct Step {
    const char* command;
    Json args;
    std::string answer;
  } steps[] = {
      {"has_api_key", {{"service", "groq"}}, "false"},
      {"get_api_key", {{"service", "groq"}}, "null"},
      {"delete_api_key", {{"service", "groq"}}, "error: No matching entry found in secure storage"},
      {"has_api_key", {{"service", "groq"}}, "false"},
      {"set_api_key", {{"service", "groq"}, {"key", first}}, "null"},
      {"has_api_key", {{"service", "groq"}}, "true"},
      {"set_api_key", {{"service", "groq"}, {"key", second}}, "null"},
      {"get_api_key", {{"service", "groq"}}, Json(second).dump()},
      {"has_api_key", {{"service", "openai"}}, "false"},
      {"set_api_key", {{"service", "anthropic"}, {"key", ""}}, "null"},
      {"has_api_key", {{"service", "anthropic"}}, "true"},  // an empty key counts
      {"get_api_key", {{"service", "anthropic"}}, "\"\""},
      {"delete_api_key", {{"service", "groq"}}, "null"},
      {"has_api_key", {{"service", "groq"}}, "false"},
      {"get_api_key", {{"service", "anthropic"}}, "\"\""},  // another id's key stays
      {"delete_api_key", {{"service", "groq"}}, "error: No matching entry found in secure storage"},
  };
  for (const auto& s : steps) EXPECT_EQ(keys.answer(s.command, s.args), s.answer) << s.command << " " << s.args.dump();
  output.restore();

  const std::string log = output.out() + output.err();
  EXPECT_NE(log.find(" INFO murmelle_lib::keys::keyring: Stored API key for: groq\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Stored API key for: anthropic"), std::string::npos) << log;
  EXPECT_NE(log.find("Deleted API key for: groq"), std::string::npos) << log;
  // Looks for six characters from the middle of each key, so a shortened or partly masked key in
  // the log would be found too.
  for (const auto& part : {first.substr(4, 6), second.substr(4, 6)}) EXPECT_EQ(log.find(part), std::string::npos) << log;
  // The key under the application's service name, with the id as the account.
  auto kept = keys.store->get("com.tindleworks.murmelle", "anthropic");
  ASSERT_TRUE(kept) << kept.error().chain();
  // The store answers in two layers: an error if the keyring fails, and no value if there is no
  // entry. The fallback "absent" keeps a missing entry apart from the stored empty key.
  EXPECT_EQ(kept->value_or("absent"), "");
}

// The next run of the application: this test program again, in a process
// of its own on the same bus, answering has_api_key and get_api_key.
TEST(KeysNextRun, Answers) {
  // In an ordinary run of the suite this test skips itself; the variable is set by the test that
  // starts it as a child.
  if (!std::getenv("MURMELLE_KEYS_NEXT_RUN")) GTEST_SKIP() << "run by AKeyOutlivesTheApplicationAndTheKeyring";
  KeyCommands keys;
  std::printf("next run: %s %s\n", keys.answer("has_api_key", {{"service", "groq"}}).c_str(),
              keys.answer("get_api_key", {{"service", "groq"}}).c_str());
}

TEST_F(KeysOnAKeyring, AKeyOutlivesTheApplicationAndTheKeyring) {
  {
    // The scope ends these commands and their store before the keyring is stopped.
    KeyCommands keys;
    core::testing::CapturedOutput quiet;
    EXPECT_EQ(keys.answer("set_api_key", {{"service", "groq"}, {"key", "gsk_kept"}}), "null");
  }
  // The restarted daemon has nothing in memory, so the key can come only from the keyring kept on
  // disk.
  keyring.stop();
  keyring.start();
  ASSERT_TRUE(keyring.ready());
  core::testing::ScopedEnvVar next_run("MURMELLE_KEYS_NEXT_RUN", "1");
  // The link leads to this same test program, and the filter limits the child to the one test. A
  // new process is needed because libsecret in this one is still tied to its earlier connection.
  auto run = core::testing::run_command({"/proc/self/exe", "--gtest_filter=KeysNextRun.Answers"});
  EXPECT_NE(run.out.find("next run: true \"gsk_kept\"\n"), std::string::npos) << run.out;
}

TEST_F(KeysOnAKeyring, ASecretThatIsNotTextIsNoKey) {
  auto store = core::os::make_libsecret_store();
  // These two bytes are not valid UTF-8. They go in through the store directly, because the
  // command takes its key as JSON text.
  ASSERT_TRUE(store->set("com.tindleworks.murmelle", "openai", std::string("\xff\xfe", 2)));
  // Such a secret reads as no key at all and not as an error, and has_api_key agrees.
  EXPECT_EQ(load_key(*store, "openai"), std::nullopt);
  EXPECT_EQ(KeyCommands().answer("has_api_key", {{"service", "openai"}}), "false");
}

// With no keyring on the bus, reading degrades quietly to false and null, while storing and
// deleting report an error. A caller cannot tell a missing service from a missing key by reading.
TEST(KeysWithoutAKeyring, ABusWithoutTheService) {
  core::testing::IsolatedEnv env;
  PrivateBus bus(env.root());
  KeyCommands keys;
  core::testing::CapturedOutput output;
  EXPECT_EQ(keys.answer("has_api_key", {{"service", "groq"}}), "false");
  EXPECT_EQ(keys.answer("get_api_key", {{"service", "groq"}}), "null");
  const auto set = keys.answer("set_api_key", {{"service", "groq"}, {"key", "gsk_never"}});
  EXPECT_TRUE(set.starts_with("error: keyring: storing the password of groq at com.tindleworks.murmelle")) << set;
  EXPECT_TRUE(keys.answer("delete_api_key", {{"service", "groq"}}).starts_with("error: keyring: removing")) ;
  output.restore();
  // The error text passes through to the caller, so it must not contain the key that failed to be
  // stored.
  EXPECT_EQ(set.find("gsk_never"), std::string::npos);
  // The stored and deleted lines are logged for successes, so neither may appear here.
  EXPECT_EQ((output.out() + output.err()).find("API key for"), std::string::npos) << output.out();
}

// No keyring is started, because the arguments are refused before the store is used. With both
// arguments missing, `service` is the one reported. An explicit null counts as a wrong type, not
// as a missing key.
TEST(KeysArguments, DecodedInTheTablesOrder) {
  KeyCommands keys;
  struct Case {
    const char* command;
    Json args;
    std::string answer;
  } cases[] = {
      {"set_api_key", Json::object(),
       "error: invalid args `service` for command `set_api_key`: command set_api_key missing required key service"},
      {"set_api_key", {{"service", "groq"}},
       "error: invalid args `key` for command `set_api_key`: command set_api_key missing required key key"},
      {"has_api_key", {{"service", 5}},
       "error: invalid args `service` for command `has_api_key`: invalid type: integer `5`, expected a string"},
      {"get_api_key", {{"service", nullptr}},
       "error: invalid args `service` for command `get_api_key`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(keys.answer(c.command, c.args), c.answer) << c.command;
}

}  // namespace
}  // namespace murmelle
