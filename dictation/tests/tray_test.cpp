// The tray and the shell's other ways in (menu, icon clicks, a second
// launch), driven directly against windows without a display.

#include "dictation/tray.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/desktop/headless_window.hpp"
#include "dictation/app_config.hpp"

namespace murmelle {
namespace {

using core::json::Json;

// The settings window (or none) and what the handlers did besides.
struct Desk {
  explicit Desk(bool with_settings = true) {
    if (with_settings) settings.emplace(app_config().windows.at(0), app_config().identity);
  }
  ShellAccess access() {
    return {[this](std::string_view label) -> core::shell::Window* {
              return label == kSettingsWindow && settings ? &*settings : nullptr;
            },
            [this](std::string_view event, const Json& payload) { emitted.push_back({std::string(event), payload}); },
            [this](int status) { quit = status; }};
  }
  std::optional<core::shell::HeadlessWindow> settings;
  std::vector<std::pair<std::string, Json>> emitted;
  std::optional<int> quit;
};

TEST(MurmelleTray, HasItsMenuTooltipAndIconAndTheMenuReachesTheHandler) {
  Desk desk;
  core::os::RecordingTray tray;
  ASSERT_TRUE(setup_tray(tray, desk.access()));
  EXPECT_EQ(tray.items(), (std::vector<core::os::TrayItem>{{"settings", "Settings..."},
                                                           {"history", "Transcription History"},
                                                           core::os::TrayItem::separator(),
                                                           {"quit", "Quit Murmelle"}}));
  EXPECT_EQ(tray.tooltip(), "Murmelle");
  EXPECT_EQ(tray.icon(), tray_icon_png());
  EXPECT_TRUE(tray.icon_is_template());
  ASSERT_TRUE(tray.choose("quit"));
  EXPECT_EQ(desk.quit, 0);
}

// The packaged image is the one the tray shows: 32 x 32 RGBA.
TEST(MurmelleTray, TheIconIsTheCommittedThirtyTwoPixelImage) {
  std::ifstream in(MURMELLE_TESTS_DIR "/../icons/tray-icon.png", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, tray_icon_png());
  const std::string& png = tray_icon_png();
  ASSERT_TRUE(core::os::is_png(png));
  // IHDR: width and height big-endian at 16 and 20, then bit depth 8, colour type 6.
  EXPECT_EQ(png.substr(16, 10), std::string("\0\0\0\x20\0\0\0\x20\x08\x06", 10));
}

TEST(MurmelleTray, TheMenuShowsTheSettingsWindowAndHistoryOpensItsTab) {
  struct Case {
    std::string id;
    bool shown;
    std::vector<std::pair<std::string, Json>> emitted;
  } cases[] = {
      {"settings", true, {}},
      {"history", true, {{"navigate-to", "history"}}},
      {"Settings", false, {}},
      {"about", false, {}},
  };
  for (const auto& c : cases) {
    Desk desk;
    on_tray_menu_event(desk.access(), c.id);
    EXPECT_EQ(desk.settings->is_visible(), c.shown) << c.id;
    EXPECT_EQ(desk.settings->is_focused(), c.shown) << c.id;
    EXPECT_EQ(desk.emitted, c.emitted) << c.id;
    EXPECT_EQ(desk.quit, std::nullopt) << c.id;
  }
}

TEST(MurmelleTray, WithoutASettingsWindowTheMenuAndASecondLaunchDoNothing) {
  Desk desk(false);
  for (const char* id : {"settings", "history"}) on_tray_menu_event(desk.access(), id);
  on_second_instance(desk.access());
  on_tray_icon_event(desk.access(), {});
  EXPECT_TRUE(desk.emitted.empty());
  EXPECT_EQ(desk.quit, std::nullopt);
}

TEST(MurmelleTray, OnlyAReleasedLeftClickTogglesTheSettingsWindow) {
  using E = TrayIconEvent;
  struct Case {
    const char* name;
    E event;
    bool counts;
  } cases[] = {
      {"left click released", {E::Kind::click, E::Button::left, E::ButtonState::up}, true},
      {"left click pressed", {E::Kind::click, E::Button::left, E::ButtonState::down}, false},
      {"right click released", {E::Kind::click, E::Button::right, E::ButtonState::up}, false},
      {"middle click released", {E::Kind::click, E::Button::middle, E::ButtonState::up}, false},
      {"double click", {E::Kind::double_click, E::Button::left, E::ButtonState::up}, false},
      {"pointer enters", {E::Kind::enter, E::Button::left, E::ButtonState::up}, false},
      {"pointer moves", {E::Kind::move, E::Button::left, E::ButtonState::up}, false},
      {"pointer leaves", {E::Kind::leave, E::Button::left, E::ButtonState::up}, false},
  };
  for (const auto& c : cases) {
    Desk desk;
    on_tray_icon_event(desk.access(), c.event);
    EXPECT_EQ(desk.settings->is_visible(), c.counts) << c.name;
    EXPECT_EQ(desk.settings->is_focused(), c.counts) << c.name;
    // A second one hides the window again.
    on_tray_icon_event(desk.access(), c.event);
    EXPECT_FALSE(desk.settings->is_visible()) << c.name;
  }
}

// A window shown but behind others (not focused) is hidden by a click.
TEST(MurmelleTray, AClickHidesAVisibleWindowThatHasNoFocus) {
  Desk desk;
  desk.settings->show();
  ASSERT_FALSE(desk.settings->is_focused());
  on_tray_icon_event(desk.access(), {});
  EXPECT_FALSE(desk.settings->is_visible());
}

TEST(MurmelleTray, ASecondLaunchShowsAndFocusesTheSettingsWindow) {
  Desk desk;
  on_second_instance(desk.access());
  EXPECT_TRUE(desk.settings->is_visible());
  EXPECT_TRUE(desk.settings->is_focused());
  EXPECT_TRUE(desk.emitted.empty());
}

}  // namespace
}  // namespace murmelle
