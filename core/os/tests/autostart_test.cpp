/*
 * Checks the Linux autostart entry end to end: enabling writes a .desktop file, querying reads it
 * back, disabling removes it. Tests that touch the disk first construct an `IsolatedEnv`, and only
 * then ask for paths, because these come from the environment at that moment. The quoting test
 * needs no disk, since it looks at the generated text alone.
 */
#include "core/os/autostart/linux/xdg_autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;

XdgAutostart autostart;

// Turns a failed query into nullopt, so a comparison with `false` passes only when the query
// worked and said "off".
std::optional<bool> enabled(const std::string& id) {
  auto r = autostart.enabled(id);
  return r ? std::optional<bool>(*r) : std::nullopt;
}

TEST(Autostart, EnableQueryDisable) {
  core::testing::IsolatedEnv env;
  const AutostartEntry entry{"com.tindleworks.pellmoor", "Pellmoor", "/opt/Pellmoor/bin/pellmoor", {"--minimized"}};
  const fs::path file = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "com.tindleworks.pellmoor.desktop";

  EXPECT_EQ(enabled(entry.identifier), std::optional<bool>(false));
  ASSERT_TRUE(autostart.enable(entry));
  EXPECT_EQ(files::read_file(file).value_or(""),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Pellmoor\n"
            "Exec=/opt/Pellmoor/bin/pellmoor --minimized\n"
            "Terminal=false\n"
            "StartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(core::testing::file_mode(file), 0644u);
  EXPECT_EQ(enabled(entry.identifier), std::optional<bool>(true));

  ASSERT_TRUE(autostart.disable(entry.identifier));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(enabled(entry.identifier), std::optional<bool>(false));
  // Disabling again, with the file already gone, still counts as success.
  EXPECT_TRUE(autostart.disable(entry.identifier));
}

TEST(Autostart, AnEntryHiddenByTheDesktopCountsAsOff) {
  core::testing::IsolatedEnv env;
  ASSERT_TRUE(autostart.enable({"app", "App", "/bin/app", {}}));
  auto file = autostart_file("app");
  ASSERT_TRUE(file);
  // The file stays in place and keeps its enabled line, so the answer has to come from the added
  // `Hidden` key and not from the file's existence.
  ASSERT_TRUE(files::write_atomic(*file, *files::read_file(*file) + "Hidden=true\n", 0644));
  EXPECT_EQ(enabled("app"), std::optional<bool>(false));
}

TEST(Autostart, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
  core::testing::IsolatedEnv env;
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_file("app").value_or(""), env.home() / ".config" / "autostart" / "app.desktop");
}

TEST(Autostart, ExecLineQuoting) {
  struct Case {
    fs::path exe;
    std::vector<std::string> args;
    std::string exec;
  };
  // Two layers of escaping add up. `a\b` becomes `a\\b` inside the quotes, then each backslash
  // doubles again as a desktop-file string, giving four. A percent sign is doubled because a
  // single one starts a field code.
  const std::vector<Case> cases = {
      {"/opt/App/bin/app", {}, "Exec=/opt/App/bin/app"},
      {"/home/u/My Apps/app", {}, R"(Exec="/home/u/My Apps/app")"},
      {"/bin/app", {"100%"}, R"(Exec=/bin/app "100%%")"},
      {"/bin/app", {"say \"hi\""}, R"(Exec=/bin/app "say \\"hi\\"")"},
      {"/bin/app", {"$HOME", "a\\b"}, R"(Exec=/bin/app "\\$HOME" "a\\\\b")"},
      {"/bin/app", {""}, R"(Exec=/bin/app "")"},
  };
  for (const auto& c : cases) {
    auto text = desktop_entry_text({"id", "App", c.exe, c.args});
    // The newlines on both sides make this match the whole line, so trailing text after the
    // command would fail.
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << c.exec << "\n" << text;
  }
}

}  // namespace
}  // namespace core::os
