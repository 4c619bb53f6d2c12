// belmorix-installer's window on a virtual X server, in mount and network
// namespaces of its own with the stand-in npx over /usr/local/bin: its size
// and hints, what each state shows (a screenshot of each is kept in
// build/tests/installer-screens/), and the keyboard road through it: Enter
// installs, and at the end Enter starts the installed hub and ends the
// installer.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"
#include "installer/tests/installer_fixture.hpp"
#include "installer/tests/npx_namespace.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;
using namespace std::chrono_literals;
using core::testing::ChildProcess;
using core::testing::Stderr;

std::uint32_t be32(const std::string& data, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The top-left `w` x `h` of the screen as RGBA, from a true-colour XWD dump.
struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;

  // Pixels close to `r, g, b` in the columns [x0, x1).
  int count(int r, int g, int b, int x0, int x1, int slack = 40) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        if (std::abs(p[0] - r) < slack && std::abs(p[1] - g) < slack && std::abs(p[2] - b) < slack) ++n;
      }
    return n;
  }
  // The status marks stand in the 20 points before the rows' 20 points of margin.
  int green_marks() const { return count(0x34, 0xc7, 0x59, w - 44, w - 16); }
  int red_marks() const { return count(0xff, 0x3b, 0x30, w - 44, w - 16); }
  int red_text() const { return count(0xff, 0x3b, 0x30, 0, w - 44); }
};

std::optional<Shot> screenshot(int w, int h) {
  auto dump = core::testing::run_command({"xwd", "-root", "-silent"});
  const std::string& x = dump.out;
  if (x.size() < 100 || be32(x, 4) != 7) return std::nullopt;  // file version 7
  const std::uint32_t header = be32(x, 0), width = be32(x, 16), height = be32(x, 20);
  const std::uint32_t lsb_first = be32(x, 28) == 0, bytes = be32(x, 44) / 8, stride = be32(x, 48);
  const std::size_t pixels = header + static_cast<std::size_t>(be32(x, 76)) * 12;
  if ((bytes != 3 && bytes != 4) || static_cast<std::uint32_t>(w) > width || static_cast<std::uint32_t>(h) > height ||
      x.size() < pixels + static_cast<std::size_t>(stride) * height)
    return std::nullopt;
  Shot shot{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int col = 0; col < w; ++col) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(x.data() + pixels + y * stride + col * bytes);
      // The server's own order: blue first when least significant first.
      const std::uint8_t r = lsb_first ? p[2] : p[bytes - 3], g = p[lsb_first ? 1 : bytes - 2],
                         b = lsb_first ? p[0] : p[bytes - 1];
      shot.rgba.insert(shot.rgba.end(), {r, g, b, 255});
    }
  return shot;
}

void keep(const Shot& shot, const std::string& name) {
  const fs::path dir = fs::path(BUILD_DIR) / "tests" / "installer-screens";
  fs::create_directories(dir);
  if (auto png = core::png::encode_rgba(shot.w, shot.h, shot.rgba)) (void)core::files::write_atomic(dir / (name + ".png"), *png, 0644);
}

// The window's geometry as xwininfo gives it: "460x700+0+0".
std::optional<std::pair<int, int>> window_size() {
  auto info = core::testing::run_command({"xwininfo", "-name", "Belmorix Suite"});
  std::smatch m;
  static const std::regex w("Width: ([0-9]+)"), h("Height: ([0-9]+)");
  int width = 0, height = 0;
  if (std::regex_search(info.out, m, w)) width = std::stoi(m[1]);
  if (std::regex_search(info.out, m, h)) height = std::stoi(m[1]);
  if (!width || !height) return std::nullopt;
  return std::pair{width, height};
}

bool press_enter() {
  return core::testing::run_command({"xdotool", "search", "--sync", "--name", "^Belmorix Suite$", "windowfocus", "--sync",
                                     "key", "Return"})
             .exit_code == 0;
}

// Reads the installer's lines until `wanted`; false when it does not come.
bool read_until(ChildProcess& app, const std::string& wanted, std::vector<std::string>* seen = nullptr) {
  while (auto line = app.line(20s)) {
    if (seen) seen->push_back(*line);
    if (*line == wanted) return true;
  }
  return false;
}

// Tells the waiting stand-in npx how to end.
void release_npx(const fs::path& fifo, const char* status) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string line = std::string(status) + "\n";
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

class Window : public ::testing::Test {
 protected:
  // A stand-in npx still waiting on its pipe (after a failed case) is let go.
  void TearDown() override {
    if (fifo_.empty()) return;
    for (int i = 0; i < 50; ++i) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) break;
      ::close(fd);
      std::this_thread::sleep_for(10ms);
    }
  }

  void SetUp() override {
    for (const char* p : {"Xvfb", "xwininfo", "xwd", "xdotool", "xprop"})
      if (core::testing::run_command({"sh", "-c", std::string("command -v ") + p}).exit_code != 0)
        GTEST_SKIP() << p << " is not installed";
    display_ = std::make_unique<core::shell::testing::VirtualDisplay>("640x1000x24");
    ASSERT_TRUE(display_->started());
    // A package of small application directories; its hub tells which
    // session it runs in.
    package_ = env_.root() / "package";
    fs::create_directories(package_ / "bin");
    for (const char* program : {"belmorix-installer", "belmorix-installer-window"})
      fs::copy_file(fs::path(INSTALLER_PACKAGE) / "bin" / program, package_ / "bin" / program);
    for (const auto& dir : app_dirs()) make_app_dir(package_ / "resources" / "Apps", dir);
    write(package_ / "resources" / "Apps" / "Pellmoor" / "bin" / "pellmoor",
          "#!/bin/sh\necho \"hub $0 session $(ps -o sid= -p $$ | tr -d ' ')\"\n", 0755);
    for (const char* icon : {"suite-icon.png", "tessaly.png", "graphwick.png", "belmorix-quorvex.png"})
      fs::copy_file(fs::path(INSTALLER_PACKAGE) / "resources" / icon, package_ / "resources" / icon);
  }

  core::testing::IsolatedEnv env_;
  std::unique_ptr<core::shell::testing::VirtualDisplay> display_;
  fs::path package_;
  fs::path fifo_;
};

TEST_F(Window, IsFixedAt460WideWithTheSuitesTitle) {
  ChildProcess app({(package_ / "bin" / "belmorix-installer").string()});
  auto listed = core::shell::testing::listed_window("Belmorix Suite", 20s);
  ASSERT_TRUE(listed) << "no window titled Belmorix Suite";
  auto size = window_size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 460);
  // Not resizable: the smallest and the largest size are its own.
  auto hints = core::testing::run_command({"xprop", "-name", "Belmorix Suite", "WM_NORMAL_HINTS"});
  const std::string own = std::to_string(size->first) + " by " + std::to_string(size->second);
  EXPECT_NE(hints.out.find("minimum size: " + own), std::string::npos) << hints.out;
  EXPECT_NE(hints.out.find("maximum size: " + own), std::string::npos) << hints.out;
  app.signal(SIGTERM);
}

TEST_F(Window, EnterInstallsAndThenLaunchesTheInstalledHub) {
  const fs::path fifo = fifo_ = env_.root() / "npx-hold";
  ASSERT_TRUE(core::testing::make_fifo(fifo));
  core::testing::ScopedEnvVar hold("FAKE_NPX_HOLD", fifo.string());
  ChildProcess app({(package_ / "bin" / "belmorix-installer").string()});
  ASSERT_TRUE(core::shell::testing::listed_window("Belmorix Suite", 20s));
  auto size = window_size();
  ASSERT_TRUE(size);
  const auto [w, h] = *size;

  // Idle: every row pending, no mark of either colour.
  std::optional<Shot> shot;
  const bool shown_idle = core::testing::eventually([&] { return (shot = screenshot(w, h)) && shot->count(0x35, 0x84, 0xe4, 0, w) > 0; });
  if (shot) keep(*shot, "idle");
  ASSERT_TRUE(shown_idle);
  EXPECT_EQ(shot->green_marks(), 0);
  EXPECT_EQ(shot->red_marks() + shot->red_text(), 0);

  // Enter: the install runs up to the workflow package, which waits.
  ASSERT_TRUE(press_enter());
  std::vector<std::string> lines;
  ASSERT_TRUE(read_until(app, "status Belmorix Quorvex installing", &lines));
  EXPECT_EQ(lines.front(), "state installing Pellmoor 0");
  // Seven checks and a spinner; Enter does nothing while the button is off.
  // Once the last check has faded in: the same count twice running.
  int last = -1;
  const bool shown_installing = core::testing::eventually([&] {
    const int green = (shot = screenshot(w, h)) ? shot->green_marks() : -1;
    const bool settled = green > 7 * 100 && green == last;
    last = green;
    return settled;
  });
  if (shot) keep(*shot, "installing");
  ASSERT_TRUE(shown_installing);
  EXPECT_EQ(shot->red_marks() + shot->red_text(), 0);
  const int seven_checks = shot->green_marks();
  ASSERT_TRUE(press_enter());

  // The package fails: a cross in its row and the text in red.
  release_npx(fifo, "1");
  lines.clear();
  ASSERT_TRUE(read_until(app,
                         "state failed Failed to install Belmorix Quorvex. Install Node.js and run: npx "
                         "belmorix-quorvex@latest --claude --global",
                         &lines));
  EXPECT_EQ(lines, std::vector<std::string>({"status Belmorix Quorvex failed", lines.back()}))
      << "a second run started while the first was installing";
  const bool shown_failed = core::testing::eventually([&] { return (shot = screenshot(w, h)) && shot->red_marks() > 100; });
  if (shot) keep(*shot, "failed");
  ASSERT_TRUE(shown_failed);
  EXPECT_EQ(shot->green_marks(), seven_checks);
  EXPECT_GT(shot->red_text(), 0);

  // Enter again installs again, from the first entry.
  ASSERT_TRUE(press_enter());
  lines.clear();
  ASSERT_TRUE(read_until(app, "status Belmorix Quorvex installing", &lines));
  EXPECT_EQ(lines.front(), "state installing Pellmoor 0");
  release_npx(fifo, "0");
  ASSERT_TRUE(read_until(app, "state done"));
  const bool shown_done = core::testing::eventually([&] { return (shot = screenshot(w, h)) && shot->green_marks() > seven_checks * 15 / 14; });
  if (shot) keep(*shot, "done");
  ASSERT_TRUE(shown_done);
  EXPECT_EQ(shot->red_marks() + shot->red_text(), 0);

  // Enter once more: the installed hub starts in a session of its own and the installer ends.
  ASSERT_TRUE(press_enter());
  auto hub = app.line(20s);
  ASSERT_TRUE(hub);
  const fs::path installed = env_.data_home() / "belmorix" / "apps" / "Pellmoor" / "bin" / "pellmoor";
  const std::string prefix = "hub " + installed.string() + " session ";
  ASSERT_TRUE(hub->starts_with(prefix)) << *hub;
  EXPECT_NE(std::stoi(hub->substr(prefix.size())), ::getsid(0));
  EXPECT_EQ(app.wait(15s), 0);
}

}  // namespace
}  // namespace belmorix_installer
