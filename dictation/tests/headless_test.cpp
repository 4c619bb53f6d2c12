// murmelle --headless on a home of its own, driven through its bridge as its
// pages drive it: the start-up's lines, the windows the settings ask for, the
// commands' texts, the page's grant, a second launch and a start that fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"

namespace {

using core::json::Json;
using core::testing::RunningApp;

// A whole stored record, as the settings window writes it.
Json stored_settings(bool show_overlay, bool onboarded) {
  return {{"speechProvider", "openai"},
          {"whisperModel", "base.en"},
          {"language", "en"},
          {"dictationMode", "clipboard"},
          {"hotkeyMode", "toggle"},
          {"hotkeyKey", "F9"},
          {"hotkeyModifiers", 0},
          {"hotkeyIsMouseButton", false},
          {"hotkeyMouseButton", 0},
          {"hotkeyHoldThresholdMs", 200},
          {"autoEnterAfterDictation", false},
          {"smartFormattingEnabled", true},
          {"showOverlay", show_overlay},
          {"overlayX", 20.0},
          {"overlayY", 60.0},
          {"playSounds", true},
          {"ttsEnabled", false},
          {"ttsProvider", "system"},
          {"ttsVoice", ""},
          {"ttsRate", 0.5},
          {"claudeWorkingDirectory", ""},
          {"claudeAutoSend", false},
          {"personalDictionary", Json::array()},
          {"hallucinationFilterWords", Json::array({"um"})},
          {"hasCompletedOnboarding", onboarded}};
}

class MurmelleHeadless : public ::testing::Test {
 protected:
  std::vector<std::string> headless() const { return {MURMELLE_EXE, "--headless"}; }
  std::filesystem::path settings_file() const { return env_.data_home() / "com.tindleworks.murmelle/settings.json"; }
  void store(const Json& settings) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << core::json::compact(Json{{"settings", settings}});
  }
  static bool visible(const RunningApp& app, const char* label) {
    return app.call("plugin:window|is_visible", {{"label", label}}).body == true;
  }
  // The start-up is done once its last line has come.
  static void started(RunningApp& app) {
    ASSERT_TRUE(app.ready());
    ASSERT_TRUE(app.printed_with([](const std::string& l) { return l.ends_with("Murmelle setup complete"); }))
        << ::testing::PrintToString(app.lines());
  }

  core::testing::IsolatedEnv env_;
  core::testing::ScopedEnvVar no_filter_{"BELMORIX_LOG", std::nullopt};
  core::testing::ScopedEnvVar no_colour_{"NO_COLOR", "1"};
  core::testing::ScopedEnvVar no_display_{"DISPLAY", std::nullopt};
};

// A fresh home: the defaults, a new history database, both windows shown.
TEST_F(MurmelleHeadless, AFreshHomeStartsOnTheDefaultsAndShowsBothWindows) {
  RunningApp app(headless(), "settings");
  started(app);
  const auto history = env_.data_home() / "murmelle/history.db";
  const std::vector<std::string> expected = {
      "Murmelle starting...",
      "Settings loaded: provider=whisper-local, mode=inject",
      "History DB opened at \"" + history.string() + "\"",
      "Murmelle setup complete",
  };
  // The hotkey listener logs from its own thread: without a display, its
  // start and one error line, and the application runs on.
  ASSERT_TRUE(app.printed_with([](const std::string& l) {
    return l.ends_with("ERROR murmelle_lib::hotkey::manager: Hotkey listener failed: no X display (DISPLAY is not set)");
  })) << ::testing::PrintToString(app.lines());
  std::vector<std::string> logged;
  std::vector<std::string> listener;
  for (const auto& line : app.lines())
    if (line.find(" murmelle_lib::hotkey::manager: ") != std::string::npos)
      listener.push_back(line.substr(line.find("murmelle_lib::hotkey::manager: ")));
    else if (!line.starts_with("ui "))
      logged.push_back(line);
  EXPECT_EQ(listener, (std::vector<std::string>{
                          "murmelle_lib::hotkey::manager: Hotkey listener started: \"RightAlt\" mode=Hold",
                          "murmelle_lib::hotkey::manager: Hotkey listener failed: no X display (DISPLAY is not set)"}));
  ASSERT_EQ(logged.size(), expected.size()) << ::testing::PrintToString(app.lines());
  // UTC time with six fractional digits, the level in five, the target and the message.
  const std::regex layout(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO ([a-z_:]+): (.*))");
  const std::vector<std::string> targets = {"murmelle_lib", "murmelle_lib", "murmelle_lib::history::service",
                                            "murmelle_lib"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(logged[i], m, layout)) << logged[i];
    EXPECT_EQ(m[1], targets[i]);
    EXPECT_EQ(m[2], expected[i]);
  }
  EXPECT_TRUE(std::filesystem::exists(history));
  EXPECT_TRUE(visible(app, "settings"));
  EXPECT_TRUE(visible(app, "overlay"));
  // Shown, not focused.
  EXPECT_EQ(app.call("plugin:window|is_focused", {{"label", "settings"}}).body, false);
  // Nothing is stored until something changes.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// The filter comes from BELMORIX_LOG; one that cannot be read means the
// default, which shows the app's own lines at info.
TEST_F(MurmelleHeadless, TheLogFilterComesFromTheEnvironment) {
  const std::vector<std::string> all = {"Murmelle starting...", "Settings loaded: ", "History DB opened at ",
                                        "Murmelle setup complete"};
  struct Case {
    const char* filter;
    std::vector<std::string> shown;
  } cases[] = {
      {"murmelle=warn", {}},
      {"murmelle_lib::history=off,info", {all[0], all[1], all[3]}},
      {"murmelle=loud", all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    core::testing::ScopedEnvVar filter("BELMORIX_LOG", c.filter);
    RunningApp app(headless(), "settings");
    ASSERT_TRUE(app.ready());
    // The start-up is over once a command is answered.
    ASSERT_EQ(app.call("get_platform").body, "linux");
    std::vector<std::string> shown;
    for (const auto& line : app.lines())
      for (const auto& message : all)
        if (line.find(message) != std::string::npos) shown.push_back(message);
    EXPECT_EQ(shown, c.shown) << ::testing::PrintToString(app.lines());
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
  }
}

TEST_F(MurmelleHeadless, TheStoredSettingsChooseTheWindowsShown) {
  struct Case {
    bool show_overlay, onboarded;
  } cases[] = {{false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "showOverlay " << c.show_overlay << ", onboarded " << c.onboarded);
    store(stored_settings(c.show_overlay, c.onboarded));
    RunningApp app(headless(), "settings");
    started(app);
    EXPECT_TRUE(app.printed_with(
        [](const std::string& l) { return l.ends_with("Settings loaded: provider=openai, mode=clipboard"); }));
    EXPECT_EQ(visible(app, "overlay"), c.show_overlay);
    EXPECT_EQ(visible(app, "settings"), !c.onboarded);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
  }
}

// A stored record missing one key is refused whole: every default applies.
TEST_F(MurmelleHeadless, AStoredRecordMissingAKeyGivesTheDefaults) {
  Json settings = stored_settings(false, true);
  settings.erase("ttsRate");
  store(settings);
  RunningApp app(headless(), "settings");
  started(app);
  EXPECT_TRUE(app.printed_with(
      [](const std::string& l) { return l.ends_with("Settings loaded: provider=whisper-local, mode=inject"); }));
  EXPECT_TRUE(visible(app, "overlay"));
  EXPECT_TRUE(visible(app, "settings"));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// The page's calls reach the table by exact name, and the answers come back
// as the page reads them.
TEST_F(MurmelleHeadless, CommandsAnswerThroughTheBridge) {
  RunningApp app(headless(), "settings");
  started(app);
  struct Case {
    std::string command;
    Json args;
    int status;
    Json body;
  } cases[] = {
      {"get_platform", Json::object(), 200, "linux"},
      {"get_app_version", {{"extra", 1}}, 200, "1.0.0"},
      {"Get_platform", Json::object(), 400, {{"error", "Command Get_platform not found"}}},
      {"start_dictation", Json::object(), 400, {{"error", "Command start_dictation not found"}}},
      {"get_transcription_history", {{"limit", 10}}, 200, Json::array()},
      {"get_transcription_history", Json::object(), 400,
       {{"error", "invalid args `limit` for command `get_transcription_history`: command get_transcription_history "
                  "missing required key limit"}}},
      {"update_settings", {{"config", Json::object()}}, 400,
       {{"error", "invalid args `settings` for command `update_settings`: command update_settings missing required key "
                  "settings"}}},
  };
  for (const auto& c : cases) {
    const auto r = app.call(c.command, c.args);
    SCOPED_TRACE(c.command + " -> " + r.body.dump());
    if (c.status == 200) EXPECT_EQ(r.status, 200);
    else EXPECT_NE(r.status, 200);
    EXPECT_EQ(r.body, c.body);
  }
  // The record's keys in their declared order, as the page receives them.
  std::string base, token;
  for (const auto& line : app.lines())
    if (line.starts_with("ui settings ")) {
      const std::string url = line.substr(12);
      base = url.substr(0, url.find('/', url.find("//") + 2));
      token = url.substr(url.find("#token=") + 7);
    }
  const auto raw = core::testing::post_ipc(base, token, "get_recording_state");
  EXPECT_EQ(raw.body, R"({"is_recording":false,"is_processing":false,"is_speaking":false})");
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// A setting changed through the page is there at the next start, and the
// start-up reads it: here, no window is shown.
TEST_F(MurmelleHeadless, AChangedSettingIsKeptAcrossARestart) {
  {
    RunningApp app(headless(), "settings");
    started(app);
    auto settings = app.call("get_settings").body;
    ASSERT_EQ(settings["speechProvider"], "whisper-local") << settings.dump();
    settings["speechProvider"] = "groq";
    settings["showOverlay"] = false;
    settings["hasCompletedOnboarding"] = true;
    const auto updated = app.call("update_settings", {{"settings", settings}});
    EXPECT_EQ(updated.status, 200) << updated.body.dump();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
  }
  RunningApp again(headless(), "settings");
  started(again);
  EXPECT_TRUE(again.printed_with(
      [](const std::string& l) { return l.ends_with("Settings loaded: provider=groq, mode=inject"); }));
  EXPECT_FALSE(visible(again, "overlay"));
  EXPECT_FALSE(visible(again, "settings"));
  EXPECT_EQ(again.call("get_settings").body["speechProvider"], "groq");
  again.signal(SIGTERM);
  EXPECT_EQ(again.wait(), 0);
}

// The pages may query the shell, hear events, open web addresses and drag
// the overlay; files, dialogs, programs, notifications, the store and any
// change to a window are refused before anything runs.
TEST_F(MurmelleHeadless, ThePagesAreRefusedWhatTheirGrantLacks) {
  RunningApp app(headless(), "settings");
  started(app);
  struct Case {
    std::string command;
    Json args;
    bool allowed;
  } cases[] = {
      {"plugin:app|version", Json::object(), true},
      {"plugin:window|is_visible", {{"label", "overlay"}}, true},
      {"plugin:window|start_dragging", {{"label", "overlay"}}, true},
      {"plugin:window|show", {{"label", "overlay"}}, false},
      {"plugin:window|hide", {{"label", "settings"}}, false},
      {"plugin:window|set_size", {{"label", "settings"}, {"value", {{"width", 10}, {"height", 10}}}}, false},
      {"plugin:fs|read_text_file", {{"path", "/etc/passwd"}}, false},
      {"plugin:dialog|open", Json::object(), false},
      {"plugin:shell|execute", {{"program", "sh"}}, false},
      {"plugin:shell|open", {{"path", "/etc/passwd"}}, false},
      {"plugin:notification|notify", {{"title", "x"}}, false},
      {"plugin:store|get", {{"key", "settings"}}, false},
      {"plugin:updater|check", Json::object(), false},
      {"plugin:process|exit", {{"code", 3}}, false},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false},
      {"plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, false},
  };
  for (const auto& c : cases) {
    const auto r = app.call(c.command, c.args);
    SCOPED_TRACE(c.command + " " + c.args.dump() + " -> " + r.body.dump());
    if (c.allowed) {
      EXPECT_EQ(r.status, 200);
    } else {
      EXPECT_NE(r.status, 200);
      EXPECT_EQ(r.body, (Json{{"error", "Command " + c.command + " not allowed by ACL"}}));
    }
  }
  EXPECT_EQ(app.call("plugin:app|version").body, "1.0.0");
  EXPECT_TRUE(visible(app, "overlay"));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// Both windows load the one document: "/overlay" is the page of "/".
TEST_F(MurmelleHeadless, TheOverlaysAddressServesThePageOfTheRoot) {
  RunningApp app(headless(), "overlay");
  ASSERT_TRUE(app.ready());
  std::string overlay_url;
  for (const auto& line : app.lines(std::chrono::milliseconds(0)))
    if (line.starts_with("ui overlay ")) overlay_url = line.substr(11, line.find('#') - 11);
  ASSERT_TRUE(overlay_url.ends_with("/overlay")) << overlay_url;
  const std::string root_url = overlay_url.substr(0, overlay_url.size() - 7);
  const auto overlay = core::testing::run_command({"curl", "-sf", overlay_url});
  const auto root = core::testing::run_command({"curl", "-sf", root_url});
  ASSERT_EQ(root.exit_code, 0);
  EXPECT_EQ(overlay.exit_code, 0);
  EXPECT_NE(root.out.find("<div id=\"root\"></div>"), std::string::npos) << root.out;
  EXPECT_EQ(overlay.out, root.out);
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// A second launch hands over and ends with 0, with arguments or without;
// the running one shows and focuses its settings window.
TEST_F(MurmelleHeadless, ASecondLaunchShowsTheSettingsWindowAndEndsWithZero) {
  store(stored_settings(false, true));
  RunningApp app(headless(), "settings");
  started(app);
  ASSERT_FALSE(visible(app, "settings"));
  for (const auto& argv : {headless(), std::vector<std::string>{MURMELLE_EXE, "--headless", "--verbose", "x.wav"}}) {
    const auto second = core::testing::run_command(argv, {}, core::testing::Stderr::merge);
    EXPECT_EQ(second.exit_code, 0) << second.out;
  }
  EXPECT_TRUE(core::testing::eventually([&] { return visible(app, "settings"); }));
  EXPECT_EQ(app.call("plugin:window|is_focused", {{"label", "settings"}}).body, true);
  EXPECT_FALSE(visible(app, "overlay"));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// Files within a local user's reach: a named pipe planted as settings.json
// is refused at once (the defaults are used and the pipe is left), and the
// folder that holds every transcript is the owner's alone even under umask
// 000; SIGTERM still ends the program.
TEST_F(MurmelleHeadless, APipeForSettingsAndAnOpenUmaskChangeNothing) {
  std::filesystem::create_directories(settings_file().parent_path());
  ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);
  const mode_t previous = ::umask(0);
  RunningApp app(headless(), "settings");
  ::umask(previous);
  started(app);
  EXPECT_TRUE(app.printed_with(
      [](const std::string& l) { return l.ends_with("Settings loaded: provider=whisper-local, mode=inject"); }));
  const auto settings = app.call("get_settings");
  EXPECT_EQ(settings.status, 200);
  EXPECT_EQ(settings.body["speechProvider"], "whisper-local");
  EXPECT_EQ(core::testing::file_mode(env_.data_home() / "murmelle"), 0700u);
  EXPECT_TRUE(std::filesystem::is_fifo(settings_file()));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// Without a place for its history the start ends: the reason on standard
// error and status 101.
TEST_F(MurmelleHeadless, AHistoryDirectoryThatCannotBeMadeEndsTheStart) {
  std::filesystem::create_directories(env_.data_home());
  std::ofstream(env_.data_home() / "murmelle") << "not a directory";
  const auto run = core::testing::run_command(headless(), {}, core::testing::Stderr::merge);
  EXPECT_EQ(run.exit_code, 101) << run.out;
  EXPECT_NE(run.out.find("Murmelle failed to start: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Murmelle setup complete"), std::string::npos) << run.out;
}

}  // namespace
