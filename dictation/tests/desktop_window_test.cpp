// murmelle with its windows and tray on a virtual X server and a session bus
// of its own: the hotkey held by another X client records spoken audio from
// ALSA's file device, its release ends the recording, and the local tool's
// transcript, cleaned, is typed into the GTK text view holding the focus;
// the tray menu, driven as a panel drives it through the indicator's menu on
// the bus, shows the History tab and quits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/fake/live_microphone.hpp"
#include "core/os/audio/wav.hpp"
#include "core/proc/which.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/shell/desktop/tests/x_client.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/settings.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/tests/file_audio.hpp"

namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::ChildProcess;
using core::testing::RunningApp;
using core::testing::ScopedEnvVar;
using namespace std::chrono_literals;

const fs::path kRepo = fs::path(__FILE__).parent_path().parent_path().parent_path();
const char kMenuPath[] = "/org/ayatana/NotificationItem/com_tindleworks_murmelle/Menu";

// The settings a user leaves after onboarding, without sounds, with the
// hotkey as given: the local tool, typed text, the overlay shown.
murmelle::Settings stored_settings(const std::string& key, bool mouse, std::uint32_t button) {
  murmelle::Settings settings;
  settings.hotkeyKey = key;
  settings.hotkeyIsMouseButton = mouse;
  settings.hotkeyMouseButton = button;
  settings.playSounds = false;
  settings.hasCompletedOnboarding = true;
  return settings;
}

int run(std::vector<std::string> argv) { return core::testing::run_command(argv).exit_code; }

std::string read_all(const fs::path& file) { return core::files::read_file(file).value_or(""); }

class MurmelleDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Xvfb", "xdotool", "xwininfo", "xwd", "convert", "dbus-daemon", "gdbus", "espeak-ng", "sox"})
      if (!core::proc::which(p))
        GTEST_SKIP() << p << " is not installed (xvfb, xdotool, x11-utils, x11-apps, imagemagick, dbus, espeak-ng, "
                     << "sox)";
    if (fs::exists("/usr/local/bin/whisper-cli") || fs::exists("/usr/bin/whisper-cli"))
      GTEST_SKIP() << "a real whisper-cli is installed where the lookup looks first";
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = bus_->line();
    ASSERT_TRUE(address) << "dbus-daemon did not start";
    bus_address_.emplace("DBUS_SESSION_BUS_ADDRESS", *address);
    display_ = std::make_unique<core::shell::testing::VirtualDisplay>("1280x800x24");
    ASSERT_TRUE(display_->started()) << "Xvfb did not start";

    // The microphone: ALSA's default device hearing the words spoken over
    // and over, at their own pace, so that only the release can end the
    // recording (no silence stops it).
    const fs::path wav = env_.root() / "speech.wav", speech = env_.root() / "speech.f32";
    ASSERT_EQ(run({"espeak-ng", "-w", wav.string(), "Dictation test."}), 0);
    ASSERT_EQ(run({"sox", wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "16000", "-c", "1",
                   speech.string()}),
              0);
    microphone_ = std::make_unique<core::os::audio::LiveMicrophone>(env_.root() / "microphone",
                                                                    murmelle::floats_of(read_all(speech)));
    ASSERT_TRUE(microphone_->started());
    ASSERT_TRUE(core::os::audio::write_file_pcm_config(env_.home(), microphone_->path(), "/dev/null"));
    // The local tool and its model.
    ASSERT_TRUE(core::files::write_atomic(env_.root() / "transcript",
                                          "[00:00.000 --> 00:02.000]\n  um Dictation test.\n", 0600));
    ASSERT_TRUE(core::files::write_atomic(*murmelle::models::downloader::model_file("base.en"), "model", 0644));
  }

  void TearDown() override {
    app_.reset();
    target_.reset();
    display_.reset();
    bus_.reset();
  }

  // Starts murmelle with `settings` stored, then (unless told not to) the
  // text view that takes the focus.
  void start(const murmelle::Settings& settings, bool with_target = true) {
    const fs::path file = env_.data_home() / "com.tindleworks.murmelle/settings.json";
    fs::create_directories(file.parent_path());
    const core::json::OrderedJson stored{{"settings", murmelle::settings_json(settings)}};
    std::ofstream(file) << core::json::compact(stored);
    app_ = std::make_unique<RunningApp>(std::vector<std::string>{MURMELLE_EXE}, "settings");
    ASSERT_TRUE(app_->ready()) << ::testing::PrintToString(app_->lines());
    ASSERT_TRUE(app_->printed_with([](const std::string& l) { return l.find("Hotkey listener started") != l.npos; }))
        << ::testing::PrintToString(app_->lines());
    if (!with_target) return;
    target_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", (kRepo / "core/os/input/tests/text_target.py").string(), received_.string()});
    ASSERT_EQ(target_->line(15s).value_or("<nothing>"), "ready");
  }

  bool visible(const char* label) const {
    return app_->call("plugin:window|is_visible", {{"label", label}}).body == true;
  }

  // The indicator's menu as a panel reaches it: the bus name that serves it,
  // and a click on the entry with this label.
  std::optional<std::string> menu_owner() const {
    const auto names = core::testing::run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                                   "--object-path", "/org/freedesktop/DBus", "--method",
                                                   "org.freedesktop.DBus.ListNames"});
    static const std::regex unique("'(:[0-9.]+)'");
    for (std::sregex_iterator it(names.out.begin(), names.out.end(), unique), end; it != end; ++it) {
      const std::string name = (*it)[1];
      const auto introspected = core::testing::run_command(
          {"gdbus", "introspect", "--session", "--dest", name, "--object-path", kMenuPath});
      if (introspected.out.find("interface com.canonical.dbusmenu") != std::string::npos) return name;
    }
    return std::nullopt;
  }
  // The method's arguments follow "--": GetLayout's depth -1 is no option.
  ::testing::AssertionResult click(const std::string& owner, const std::string& label) const {
    const auto layout = core::testing::run_command({"gdbus", "call", "--session", "--dest", owner, "--object-path",
                                                    kMenuPath, "--method", "com.canonical.dbusmenu.GetLayout", "--",
                                                    "0", "-1", "[]"});
    std::smatch m;
    if (!std::regex_search(layout.out, m, std::regex(R"(\((\d+), \{[^}]*'label': <')" + label + "'>")))
      return ::testing::AssertionFailure() << "no entry " << label << " in " << layout.out;
    const auto clicked = core::testing::run_command({"gdbus", "call", "--session", "--dest", owner, "--object-path",
                                                     kMenuPath, "--method", "com.canonical.dbusmenu.Event", "--",
                                                     m[1].str(), "'clicked'", "<0>", "0"});
    if (clicked.exit_code != 0) return ::testing::AssertionFailure() << "Event failed: " << clicked.out;
    return ::testing::AssertionSuccess();
  }

  // The window titled `title` at `size` into the build tree's screenshots,
  // once its page shows more than `colours` colours (or as it is after a
  // few seconds).
  void screenshot(const std::string& title, const std::string& size, const std::string& name, int colours) {
    // By its size too: the tray's own window bears the same title.
    const std::regex form(R"((0x[0-9a-f]+) ")" + title + R"(": \(.*\)  )" + size + R"(\+)");
    std::string tree;
    std::smatch m;
    ASSERT_TRUE(core::testing::eventually([&] {
      tree = core::testing::run_command({"xwininfo", "-root", "-tree"}).out;
      return std::regex_search(tree, m, form);
    })) << tree;
    const fs::path xwd = env_.root() / (name + ".xwd");
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(run({"xwd", "-silent", "-id", m[1].str(), "-out", xwd.string()}), 0);
      const auto counted = core::testing::run_command({"convert", xwd.string(), "-format", "%k", "info:"});
      if (std::atoi(counted.out.c_str()) > colours) break;
      std::this_thread::sleep_for(100ms);
    }
    fs::create_directories(MURMELLE_SHOT_DIR);
    EXPECT_EQ(run({"convert", xwd.string(), (fs::path(MURMELLE_SHOT_DIR) / (name + ".png")).string()}), 0);
  }

  core::testing::IsolatedEnv env_;
  ScopedEnvVar no_filter_{"BELMORIX_LOG", std::nullopt};
  ScopedEnvVar no_colour_{"NO_COLOR", "1"};
  ScopedEnvVar no_a11y_{"NO_AT_BRIDGE", "1"};
  ScopedEnvVar path_{"PATH", std::string(BELMORIX_FAKES_DIR) + "/whisper:" + std::getenv("PATH")};
  ScopedEnvVar transcript_{"FAKE_WHISPER_STDOUT", (env_.root() / "transcript").string()};
  ScopedEnvVar keep_{"FAKE_WHISPER_KEEP", (env_.root() / "kept.wav").string()};
  std::optional<ScopedEnvVar> bus_address_;
  fs::path received_ = env_.root() / "received";
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<core::shell::testing::VirtualDisplay> display_;
  std::unique_ptr<core::os::audio::LiveMicrophone> microphone_;
  std::unique_ptr<RunningApp> app_;
  std::unique_ptr<ChildProcess> target_;
};

// Held from another X client: the key, or the middle button away from the
// view (whose own middle click would paste). The release ends the recording
// (the microphone never falls silent), the tool is handed the speech, and
// the cleaned transcript is typed where the focus is and kept.
TEST_F(MurmelleDesktop, TheHotkeyHeldAndReleasedTypesTheTranscriptIntoTheFocusedView) {
  struct Case {
    const char* name;
    murmelle::Settings settings;
    std::vector<std::string> press, release;
  } cases[] = {
      {"F9", stored_settings("F9", false, 0), {"keydown", "F9"}, {"keyup", "F9"}},
      {"middle button",
       stored_settings("RightAlt", true, 3),
       {"mousemove", "1200", "700", "mousedown", "2"},
       {"mouseup", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.settings);
    if (HasFatalFailure()) return;
    std::vector<std::string> press = {"xdotool"}, release = {"xdotool"};
    press.insert(press.end(), c.press.begin(), c.press.end());
    release.insert(release.end(), c.release.begin(), c.release.end());
    ASSERT_EQ(run(press), 0);
    ASSERT_TRUE(app_->printed_with([](const std::string& l) { return l.ends_with("Recording started"); }))
        << ::testing::PrintToString(app_->lines());
    ASSERT_EQ(run(release), 0);
    EXPECT_TRUE(core::testing::eventually([&] { return read_all(received_) == "Dictation test."; }))
        << read_all(received_) << "\n" << ::testing::PrintToString(app_->lines());
    const auto history = app_->call("get_transcription_history", {{"limit", 10}}).body;
    ASSERT_EQ(history.size(), 1u) << history.dump();
    EXPECT_EQ(history[0]["text"], "Dictation test.");
    EXPECT_EQ(history[0]["mode"], "inject");

    // What the tool was given: the speech, for the second after the release
    // at least.
    const std::string kept = read_all(env_.root() / "kept.wav");
    const auto decoded = core::os::audio::decode_wav(
        std::span(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()));
    ASSERT_TRUE(decoded) << kept.size() << " bytes kept";
    EXPECT_GE(decoded->data.size() / 2, 16000u);
    int loudest = 0;
    for (std::size_t i = 0; i + 1 < decoded->data.size(); i += 2) {
      std::int16_t sample;
      std::memcpy(&sample, decoded->data.data() + i, 2);
      loudest = std::max(loudest, std::abs(int{sample}));
    }
    EXPECT_GT(loudest, 3000) << "the recording is silent";

    app_->signal(SIGTERM);
    EXPECT_EQ(app_->wait(), 0);
    app_.reset();
    target_.reset();
    fs::remove(received_);
    fs::remove(env_.data_home() / "murmelle/history.db");
    fs::remove(env_.root() / "kept.wav");
  }
}

// No panel holds the indicator, yet its menu is on the bus: History shows
// the hidden settings window and tells the pages to open that tab, also
// after the window was closed by its close button; Quit ends the program
// with 0. Each window's picture is taken while no other covers it (no
// window manager keeps the overlay on top).
TEST_F(MurmelleDesktop, TheTrayMenuOnTheBusShowsTheHistoryTabAndQuits) {
  start(stored_settings("F9", false, 0), false);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(visible("settings"));
  screenshot("Murmelle", "340x110", "murmelle-xvfb-overlay", 1);
  std::optional<std::string> owner;
  ASSERT_TRUE(core::testing::eventually([&] { return (owner = menu_owner()).has_value(); }));
  const std::string port = app_->base().substr(app_->base().rfind(':') + 1);
  ChildProcess page({"/usr/bin/python3", (kRepo / "canvas/tests/page_events.py").string(), port, app_->token(),
                     "navigate-to", "1"});
  ASSERT_EQ(page.line(), std::optional<std::string>("ready"));

  ASSERT_TRUE(click(*owner, "Transcription History"));
  EXPECT_EQ(page.line(), std::optional<std::string>("navigate-to \"history\""));
  EXPECT_TRUE(core::testing::eventually([&] { return visible("settings"); }));
  screenshot("Murmelle Settings", "680x540", "murmelle-xvfb-settings", 16);

  // Closed by its close button, the window is only hidden: the tray shows
  // it again.
  ASSERT_TRUE(core::shell::testing::ask_to_close("Murmelle Settings"));
  EXPECT_TRUE(core::testing::eventually([&] { return !visible("settings"); }));
  ASSERT_TRUE(click(*owner, "Transcription History"));
  EXPECT_TRUE(core::testing::eventually([&] { return visible("settings"); }));

  ASSERT_TRUE(click(*owner, "Quit Murmelle"));
  EXPECT_EQ(app_->wait(), 0);
}

}  // namespace
