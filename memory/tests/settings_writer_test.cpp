// The Claude Code settings writer on settings files as users and the hub
// leave them.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/connections/claude_settings.hpp"
#include "memory/config.hpp"
#include "memory/settings_writer.hpp"
#include "sidecar-kit/config.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Plants a settings.json in a temporary home, runs the settings writer over it and reads back the
// hooks, the env block, the backups and the printed lines. group() builds the hook entries used
// both as input and as expectation, so its exact shape decides whether a comparison holds. The
// fixture's apply() supplies the writer's two callbacks and records their use, while
// write_settings() prepares the file and written() parses the outcome. Lines and registrations add
// up over a whole test, so loops either clear them or count the total.
Json group(const std::string& command, std::optional<std::string> matcher = std::nullopt) {
  Json g{{"hooks", Json::array({Json{{"type", "command"}, {"command", command}}})}};
  // No matcher and an empty one are different documents: group(x) has no such key, group(x, "")
  // has it with an empty string.
  if (matcher) g["matcher"] = *matcher;
  return g;
}

// The hub's relay, as its Claude Code connection writes it: one group per relay event.
Json hub_relay_hooks() {
  Json hooks = Json::object();
  for (const char* event : pellmoor::connections::kRelayEvents)
    hooks[event] = Json::array({group(pellmoor::connections::kRelayCommand)});
  return hooks;
}

class SettingsWriterTest : public ::testing::Test {
 protected:
  fs::path claude() const { return isolated_.home() / ".claude"; }
  fs::path settings() const { return claude() / "settings.json"; }
  // The path is in single quotes because the hook command is a shell line, and expectations
  // compare it character for character.
  std::string capture() const { return "'" + (claude() / "hooks" / "capture.sh").string() + "'"; }

  // The bridge registration counts its call and then always fails, so each successful apply() in
  // these tests also shows that this failure does not stop the writer.
  core::Result<std::string> apply() {
    return settings_writer::apply({.print_line = [this](std::string_view l) { lines_.emplace_back(l); },
                                   .register_bridge = [this] {
                                     ++registrations_;
                                     return core::fail("~/.claude.json: not a JSON object");
                                   }});
  }
  // Needs an existing, valid file: the read result is dereferenced unchecked and the parser throws
  // on bad JSON.
  Json written() const { return Json::parse(*core::files::read_file(settings())); }
  // Gives an empty list when the folder does not exist, and sorts by path because directory order
  // is unspecified.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    if (fs::exists(claude()))
      for (const auto& e : fs::directory_iterator(claude()))
        if (e.path().filename().string().starts_with("settings.json.bak.")) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  // The default mode is 0640, set after the write, so that a kept mode can be told from the 0600
  // of a newly created file. A failed ASSERT here only leaves this helper, which is why callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void write_settings(const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write |
                                                                  fs::perms::group_read) {
    fs::create_directories(claude());
    ASSERT_TRUE(core::files::write_atomic(settings(), text, 0600));
    fs::permissions(settings(), perms);
  }

  core::testing::IsolatedEnv isolated_;
  std::vector<std::string> lines_;
  int registrations_ = 0;
};

TEST_F(SettingsWriterTest, SettingsFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no ~/.claude at all
    Json hooks_after;
  };
  // Everything planted here must survive in its place; the only expected difference is the capture
  // group added at the end of PostToolUse.
  Json relay_and_user = hub_relay_hooks();
  relay_and_user["PostToolUse"].push_back(group("/usr/local/bin/lint-after-edit", "Edit"));
  relay_and_user["Notification"].push_back(group("notify-send done"));
  Json relay_and_user_after = relay_and_user;
  relay_and_user_after["PostToolUse"].push_back(group(capture(), ""));

  // A capture entry from an earlier run, bare and inside a group beside a user's hook.
  Json earlier = Json::object();
  // Both paths differ from the current one, so old entries have to be recognised by something
  // other than the exact command. The bare entry disappears, the group keeps its matcher and
  // mine.sh, and the fresh capture group follows: two entries before, two after.
  earlier["PostToolUse"] = Json::array(
      {Json{{"type", "command"}, {"command", "/old/home/.claude/hooks/capture.sh"}},
       Json{{"matcher", ""},
            {"hooks", Json::array({Json{{"type", "command"}, {"command", "~/.claude/hooks/capture.sh"}},
                                   Json{{"type", "command"}, {"command", "mine.sh"}}})}}});
  // This is the only group under Stop, so once it is removed the expectation has no Stop key at
  // all, not an empty array.
  earlier["Stop"] = Json::array({group("python3 /h/.graphwick/send_event.py --event-type Stop")});
  Json earlier_after = Json::object();
  earlier_after["PostToolUse"] =
      Json::array({Json{{"matcher", ""}, {"hooks", Json::array({Json{{"type", "command"}, {"command", "mine.sh"}}})}},
                   group(capture(), "")});

  const Case cases[] = {
      {"no ~/.claude", std::nullopt, {{"PostToolUse", Json::array({group(capture(), "")})}}},
      {"the hub's relay and the user's hooks stay", core::json::pretty(Json{{"hooks", relay_and_user}}),
       relay_and_user_after},
      {"this writer's own entries are replaced, bare or in groups", core::json::pretty(Json{{"hooks", earlier}}),
       earlier_after},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Backups of the previous case would otherwise be counted in this one.
    fs::remove_all(claude());
    lines_.clear();
    if (c.before) ASSERT_NO_FATAL_FAILURE(write_settings(*c.before));
    auto path = apply();
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_EQ(*path, settings().string());
    const Json after = written();
    EXPECT_EQ(after["hooks"], c.hooks_after) << after.dump(2);
    EXPECT_FALSE(after.contains("env"));  // no hub, no Graphwick: env untouched
    // The file ends with the closing brace, without a line break after it.
    EXPECT_EQ(core::files::read_file(settings())->back(), '}');
    const auto script = claude() / "hooks" / "capture.sh";
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::all, fs::perms(0755));
    if (c.before) {
      ASSERT_EQ(backups().size(), 1u);
      // The backup holds the planted text byte for byte, not a reformatted copy.
      EXPECT_EQ(core::files::read_file(backups()[0]).value_or(""), *c.before);
      EXPECT_EQ(lines_, std::vector<std::string>{"[settings_writer] backed up to " + backups()[0].string()});
      // The mode the user gave the file stays.
      EXPECT_EQ(fs::status(settings()).permissions() & fs::perms::all, fs::perms(0640));
    } else {
      EXPECT_TRUE(backups().empty());
      EXPECT_TRUE(lines_.empty());
      // Without an earlier file there is no mode to carry over, and the new one is readable by its
      // owner only.
      EXPECT_EQ(fs::status(settings()).permissions() & fs::perms::all, fs::perms(0600));
    }
  }
  EXPECT_EQ(registrations_, 3);  // its failure ignored each time
}

// Running the writer on its own output must replace its entries rather than add them again. With
// send_event.py present this covers the telemetry hooks as well as the capture hook.
TEST_F(SettingsWriterTest, TwiceGivesTheSameFileAndASecondBackup) {
  ASSERT_NO_FATAL_FAILURE(write_settings(core::json::pretty(Json{{"hooks", hub_relay_hooks()}, {"model", "x"}})));
  fs::create_directories(isolated_.home() / ".graphwick");
  // An empty file is enough: its presence is what makes the writer add the send_event.py hooks.
  ASSERT_TRUE(core::files::write_atomic(isolated_.home() / ".graphwick" / "send_event.py", "", 0644));
  ASSERT_TRUE(apply());
  const std::string first = *core::files::read_file(settings());
  ASSERT_TRUE(apply());
  EXPECT_EQ(*core::files::read_file(settings()), first);
  const auto saved = backups();
  ASSERT_EQ(saved.size(), 2u);  // the same second gets a suffix rather than a lost backup
  // The first backup has the planted text and the second the output of the first run. Which of
  // them sorts first depends on the names, so either may match.
  EXPECT_TRUE(core::files::read_file(saved[0]) == first || core::files::read_file(saved[1]) == first);

  const Json hooks = written()["hooks"];
  const std::string script = "'" + (isolated_.home() / ".graphwick" / "send_event.py").string() + "'";
  // The two tool events carry an empty matcher, the four events checked below carry none.
  EXPECT_EQ(hooks["PostToolUse"].back(), group("python3 " + script + " --event-type PostToolUse", ""));
  EXPECT_EQ(hooks["PreToolUse"], Json::array({group("python3 " + script + " --event-type PreToolUse", "")}));
  for (const char* event : {"SessionStart", "Stop", "SubagentStart", "SubagentStop"}) {
    const Json mine = group("python3 " + script + " --event-type " + event);
    // Counts instead of comparing the whole array, since the relay's own groups may stand under
    // the same event.
    EXPECT_EQ(std::count(hooks[event].begin(), hooks[event].end(), mine), 1) << event;
  }
  EXPECT_EQ(written()["model"], "x");
}

// Checks which target the env block is given. A configured pellmoor_host comes first, then the
// hub's own file, and graphwick_host is used only when neither is there.
TEST_F(SettingsWriterTest, TelemetryTargets) {
  const auto& profile = config::profile();
  const fs::path hub_file = *core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json";
  struct Case {
    const char* name;
    Json config;
    bool hub_file;
    Json env_after;
  };
  // The part shared by all cases: the fixed exporter settings, an unrelated variable that must
  // survive, and the old certificate path, which stays unless a case overrides it.
  const Json base_env = {{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"},
                         {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"},
                         {"OTEL_LOGS_EXPORTER", "otlp"},
                         {"OTEL_METRICS_EXPORTER", "otlp"},
                         {"OTEL_TRACES_EXPORTER", "otlp"},
                         {"OTHER_TOOL", "kept"},
                         {"NODE_EXTRA_CA_CERTS", "/old/ca.pem"}};
  // Works on a copy of base_env, and a key given in `extra` replaces the one already there.
  auto with = [&](Json extra) {
    Json env = base_env;
    env.update(extra);
    return env;
  };
  // Where the certificate text from the hub's file is stored when the configuration names no
  // certificate path.
  const fs::path kept = fs::path(sidecar_kit::config::get_data_dir(profile)) / "pellmoor-auto.crt";
  // A configured host becomes an https address with port 4318. Its token is not filled in from the
  // hub's file: the first case expects an empty one although that file holds "hubtok". A
  // certificate path of blanks counts as none. The fourth case sets graphwick_host too, yet the
  // hub's file wins. The last address is used exactly as stored, with its trailing slash and
  // without 4318.
  const Case cases[] = {
      {"configured hub without token or certificate path: the hub's own, kept", {{"pellmoor_host", "10.1.1.1"}}, true,
       with({{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://10.1.1.1:4318"},
             {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer "},
             {"NODE_EXTRA_CA_CERTS", kept.string()}})},
      {"configured hub, a path of blanks and no hub file: the old value stays",
       {{"pellmoor_host", "10.1.1.1"}, {"pellmoor_cert_path", " "}, {"pellmoor_token", "t"}}, false,
       with({{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://10.1.1.1:4318"},
             {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer t"}})},
      {"configured hub with its certificate path", {{"pellmoor_host", "10.1.1.1"}, {"pellmoor_cert_path", "/c/hub.pem"}},
       true,
       with({{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://10.1.1.1:4318"},
             {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer "},
             {"NODE_EXTRA_CA_CERTS", "/c/hub.pem"}})},
      {"the hub's own file", {{"graphwick_host", "https://g:9"}}, true,
       with({{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://192.168.7.7:4318"},
             {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer hubtok"},
             {"NODE_EXTRA_CA_CERTS", (hub_file.parent_path() / "server.crt").string()}})},
      {"Graphwick as stored", {{"graphwick_host", "https://g:9/"}, {"graphwick_token", "gt"},
                               {"graphwick_cert_path", "/g.pem"}}, false,
       with({{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://g:9/"},
             {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer gt"},
             {"NODE_EXTRA_CA_CERTS", "/g.pem"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the hub's folder is cleared. The certificate stored by the first case is not removed
    // here, and the second case still expects the old path rather than that leftover.
    fs::remove_all(hub_file.parent_path());
    if (c.hub_file) {
      fs::create_directories(hub_file.parent_path());
      ASSERT_TRUE(core::files::write_atomic(
          hub_file, core::json::compact(Json{{"host", "192.168.7.7"}, {"cert_pem", "PEM"}, {"token", "hubtok"}}), 0600));
    }
    ASSERT_TRUE(sidecar_kit::config::write_config(profile, c.config));
    ASSERT_NO_FATAL_FAILURE(write_settings(core::json::pretty(Json{
        {"env", {{"OTHER_TOOL", "kept"}, {"NODE_EXTRA_CA_CERTS", "/old/ca.pem"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", "old"}}}})));
    ASSERT_TRUE(apply());
    EXPECT_EQ(written()["env"], c.env_after);
    // The key is in every expectation through base_env, which this lookup relies on, as the case
    // is const and a missing key could not be added.
    if (c.env_after["NODE_EXTRA_CA_CERTS"] == kept.string()) {
      EXPECT_EQ(core::files::read_file(kept).value_or(""), "PEM");
    }
  }
}

// Replacing the file by a rename onto the link's own path would leave a regular file there and the
// target unchanged. The checks therefore look at both: the link is still a link, and the new hooks
// are in the file it points to.
TEST_F(SettingsWriterTest, ALinkedSettingsFileIsWrittenWhereItPoints) {
  const fs::path dotfiles = isolated_.root() / "dotfiles" / "claude-settings.json";
  fs::create_directories(dotfiles.parent_path());
  ASSERT_TRUE(core::files::write_atomic(dotfiles, R"({"model": "m"})", 0600));
  fs::create_directories(claude());
  fs::create_symlink(dotfiles, settings());
  ASSERT_TRUE(apply());
  EXPECT_TRUE(fs::is_symlink(settings()));
  EXPECT_EQ(Json::parse(*core::files::read_file(dotfiles))["model"], "m");
  EXPECT_TRUE(Json::parse(*core::files::read_file(dotfiles)).contains("hooks"));
}

// Covers a wrong top-level type, a wrong type inside a valid object and text that breaks off. Each
// has to be refused with its reason.
TEST_F(SettingsWriterTest, ADocumentThatIsNotAnObjectIsRefusedUntouched) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {{"[1, 2]", "not a JSON object"},
               {R"({"env": "x"})", "env is not an object"},
               {R"({"hooks": {"Stop": []}, )", "parse error"}};
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    fs::remove_all(claude());
    ASSERT_NO_FATAL_FAILURE(write_settings(text));
    auto refused = apply();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find(why), std::string::npos) << refused.error().message();
    EXPECT_EQ(core::files::read_file(settings()).value_or(""), text);
    EXPECT_TRUE(backups().empty());
    // Neither a backup nor the script's folder exists after the refusal, so the document is
    // checked before anything is written.
    EXPECT_FALSE(fs::exists(claude() / "hooks"));
  }
}

}  // namespace
}  // namespace neurovel
