// shell_demo with a real window on a virtual X server: the window is mapped
// with its title and size, its page renders, and the GTK side answers the
// window commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "core/shell/assets.hpp"
#include "core/shell/desktop/application.hpp"
#include "core/testing/child_process.hpp"
#include "core/shell/desktop/tests/virtual_display.hpp"
#include "core/shell/desktop/tests/x_client.hpp"
#include "core/testing/command.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/reexec.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace core::shell {
namespace {

using core::testing::ChildProcess;
using namespace std::chrono_literals;

// `command -v` is built into the shell, so it has to run through sh; it exits with 0 when the
// program is found.
bool have(const char* program) {
  return core::testing::run_command({"sh", "-c", std::string("command -v ") + program}).exit_code == 0;
}

// Reads the four bytes at `at` as a big-endian number: 00 00 01 E0 gives 480. Going through
// unsigned char keeps a byte such as 0xE0 from being sign-extended and spilling ones into the
// higher bytes. There is no bounds check, so the caller must know that `at + 3` lies inside the
// data.
std::uint32_t be32(const std::string& data, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The distinct pixel values of the top-left `w` x `h` of a true-colour XWD
// screenshot; none when the file is not one.
std::optional<std::size_t> distinct_colours(const std::string& xwd, std::uint32_t w, std::uint32_t h) {
  // The size check comes first because the header fields read below reach up to byte 79.
  if (xwd.size() < 100 || be32(xwd, 4) != 7) return std::nullopt;  // file version 7
  const std::uint32_t header = be32(xwd, 0), width = be32(xwd, 16), height = be32(xwd, 20);
  const std::uint32_t stride = be32(xwd, 48), ncolours = be32(xwd, 76);
  // The pixels follow the header, whose length the file gives itself, and a colour table of 12
  // bytes an entry. A header of 107 bytes with 256 colours puts the first pixel at 107 + 3072 =
  // 3179.
  const std::size_t pixels = header + static_cast<std::size_t>(ncolours) * 12;
  // Depth 24 is stored in four bytes a pixel.
  if (w > width || h > height || stride < width * 4 || xwd.size() < pixels + static_cast<std::size_t>(stride) * height)
    return std::nullopt;
  std::set<std::uint32_t> seen;
  // Rows are stepped by the stride, which may be more than width * 4. With a stride of 3200, the
  // pixel at x = 10, y = 2 lies 2 * 3200 + 10 * 4 = 6440 bytes after the first. The check above
  // has made sure that the whole picture is there.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) seen.insert(be32(xwd, pixels + y * stride + x * 4));
  return seen.size();
}

core::testing::IpcReply call(const std::string& base, const std::string& token, const std::string& command,
                             const std::string& body) {
  return core::testing::post_ipc(base, token, command, body);
}

// Gives each test a virtual display of its own. A machine without the X tools skips the tests,
// while an Xvfb that is installed but does not start fails them.
class OnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns from it at once and the test body is not run, so no display is made.
    for (const char* p : {"Xvfb", "xwininfo", "xwd"})
      if (!have(p)) GTEST_SKIP() << p << " is not installed (Debian xvfb and x11-apps)";
    display_ = std::make_unique<testing::VirtualDisplay>("800x600x24");
    ASSERT_TRUE(display_->started()) << "Xvfb did not start";
  }

  // xwininfo's line for the window titled "Shell Demo", once it is listed.
  std::optional<std::string> demo_window(std::chrono::milliseconds limit) {
    return testing::listed_window("Shell Demo", limit);
  }

  // Asks the X server, not the application. A hidden window can still be listed in the window
  // tree, so demo_window() cannot tell hidden from shown; the map state can. With no such window
  // the text is missing and the answer is false.
  bool mapped() {
    auto info = core::testing::run_command({"xwininfo", "-name", "Shell Demo"});
    return info.out.find("Map State: IsViewable") != std::string::npos;
  }

  // Declared before the display because members are destroyed in reverse order: the display puts
  // $DISPLAY back before the environment is torn down.
  core::testing::IsolatedEnv env_;
  std::unique_ptr<testing::VirtualDisplay> display_;
};

TEST_F(OnXvfb, TheWindowOpensWithItsPageRendered) {
  ChildProcess app({SHELL_DEMO});
  // The program's first line carries the address and the token, which the IPC calls further down
  // need.
  auto line = app.line();
  ASSERT_TRUE(line);
  // The port and the token differ from run to run, so they are captured. regex_match has to cover
  // the whole line, so extra text around the address fails the test. The matches point into
  // `*line`; base and token are copies.
  static const std::regex form(R"(ui main (http://127\.0\.0\.1:[0-9]+)/index\.html#token=([0-9a-f]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*line, m, form)) << *line;
  const std::string base = m[1], token = m[2];

  auto window = demo_window(20s);
  ASSERT_TRUE(window) << "no window titled Shell Demo";
  EXPECT_NE(window->find("480x360"), std::string::npos) << *window;
  EXPECT_TRUE(mapped());
  EXPECT_TRUE(app.maps("belmorix_toolkit.so"));

  // The page has rendered once the window holds more than a background:
  // text and controls give many colours, an empty view one or two.
  std::optional<std::size_t> colours;
  // Rendering goes on in other processes and gives no signal here, so screenshots are taken until
  // one shows enough colours or 20 seconds have passed. The shot is of the whole root, of which
  // only the top-left 480x360 is counted: the window has to cover that corner.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto shot = core::testing::run_command({"xwd", "-root", "-silent"});
    colours = distinct_colours(shot.out, 480, 360);
    if (colours && *colours > 16) break;
    std::this_thread::sleep_for(250ms);
  }
  // `colours` keeps the result of the last shot, so the two checks tell an unreadable image (none)
  // from a window that stayed blank (16 or fewer).
  ASSERT_TRUE(colours) << "not a true-colour XWD image";
  EXPECT_GT(*colours, 16u) << "the window stayed blank";

  // The window commands act on the GTK window itself.
  EXPECT_EQ(call(base, token, "plugin%3Awindow%7Cis_visible", "{}").body, "true");
  // Command names are percent-encoded in the address: %3A is a colon and %7C a bar, so this is
  // plugin:window|hide. The effect is then checked twice, through the shell's own answer and
  // through the X server.
  EXPECT_EQ(call(base, token, "plugin%3Awindow%7Chide", "{}").body, "null");
  EXPECT_EQ(call(base, token, "plugin%3Awindow%7Cis_visible", "{}").body, "false");
  EXPECT_FALSE(mapped());

  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0);
}

// Drives the close path from outside: the client message becomes GTK's delete-event, and the
// process must then end by itself with 0 inside ten seconds.
TEST_F(OnXvfb, ClosingTheLastWindowEndsTheApplication) {
  ChildProcess app({SHELL_DEMO});
  ASSERT_TRUE(app.line());
  // The window must be listed before it is asked to close, since ask_to_close() looks just once
  // and does not wait.
  ASSERT_TRUE(demo_window(20s));
  ASSERT_TRUE(testing::ask_to_close("Shell Demo"));
  EXPECT_EQ(app.wait(10s), 0);
}

// Runs the application inside the test process. The steps happen in the setup callback, which
// notes each outcome in `seen`; the list is compared after run() has returned.
TEST_F(OnXvfb, InProcessTheTrayAndRunTimeWindowsWorkOnTheDesktop) {
  AppConfig config;
  config.identity = {"Tray Test", "1.0.0", "com.tindleworks.tray-test", "tray-test", "", {}};
  WindowConfig hidden;
  hidden.label = "main";
  // Starts hidden, so that the first note is "hidden" and show() has a visible effect on the
  // second.
  hidden.visible = false;
  config.windows.push_back(hidden);
  Application app(config, {});
  // The explicit length takes exactly the eight signature bytes. What follows is no real image
  // data.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  std::vector<std::string> seen;
  app.on_setup([&](Application& a) -> Status {
    EXPECT_FALSE(a.headless());
    if (auto icon = a.tray().set_icon(png); !icon) return icon;
    a.tray().set_menu({{"show", "Show"}, os::TrayItem::separator(), {"quit", "Quit"}});
    a.tray().on_item([](const std::string&) {});
    Window* main = a.window("main");
    if (!main) return fail("no main window");
    seen.push_back(main->is_visible() ? "visible" : "hidden");
    main->show();
    seen.push_back(main->is_visible() ? "visible" : "hidden");
    WindowConfig second;
    second.label = "second";
    second.title = "Second";
    auto opened = a.open_window(second);
    seen.push_back(opened ? (*opened)->title() : opened.error().message());
    // The label identifies a window, so a second one with the same label must be refused with an
    // error while the first is open.
    auto again = a.open_window(second);
    seen.push_back(again ? "opened twice" : again.error().message());
    // A code other than 0 shows that run() returns what quit() was given and not a default.
    a.quit(5);
    return {};
  });
  auto code = app.run({"tray-test"});
  ASSERT_TRUE(code) << code.error().chain();
  EXPECT_EQ(*code, 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "visible", "Second", "a window labelled second is open already"}));
  // The indicator takes its image from a private file.
  const auto icons = env_.root() / "runtime" / "com.tindleworks.tray-test";
  EXPECT_EQ(core::testing::file_mode(icons), 0700u);
  EXPECT_EQ(core::testing::file_mode(icons / "tray-icon-1.png"), 0600u);
}

// A page may frame a loopback page of another origin (a chat client), while
// its own attempt to take the main frame off the bridge brings the bridge's
// page back.
TEST_F(OnXvfb, AFrameLoadsAnotherOriginWhileTheMainFrameIsHeldOnTheBridge) {
  // GTK holds on to the display of the first application a process opens:
  // this one runs in a process of its own.
  constexpr const char* kInner = "BELMORIX_FRAME_TEST_INNER";
  if (!core::testing::reexecuted(kInner)) {
    ::setenv(kInner, "1", 1);
    // The filter must repeat this test's name exactly, or the inner run would not select it and
    // would prove nothing.
    const std::string only = "--gtest_filter=OnXvfb.AFrameLoadsAnotherOriginWhileTheMainFrameIsHeldOnTheBridge";
    auto inner = core::testing::run_command({"/proc/self/exe", only}, {}, core::testing::Stderr::merge);
    ::unsetenv(kInner);
    EXPECT_EQ(inner.exit_code, 0) << inner.out;
    return;
  }
  // The port is part of an origin, so this second server on the loopback address counts as another
  // origin than the bridge.
  auto peer = fakes::FakePeer::start({{"GET", "/frame", 200, {{"Content-Type", "text/html"}}, "<p>framed</p>"},
                                      {"GET", "/away", 200, {{"Content-Type", "text/html"}}, "<p>away</p>"}});
  ASSERT_TRUE(peer) << peer.error().chain();
  const std::string other = "http://127.0.0.1:" + std::to_string((*peer)->port());
  // The page is loaded twice. On the first frame load it reports "framed", marks sessionStorage
  // and leaves for /away, waiting for the report so that leaving does not cut it off. Once the
  // bridge's page is back, the mark is still there, as sessionStorage lasts for the view and
  // origin, so the second frame load reports "back" with the origin it runs on.
  const std::string page = R"(<!doctype html><title>Frame Test</title><iframe id="f" src=")" + other + R"(/frame"></iframe>
<script>
const token = new URLSearchParams(location.hash.slice(1)).get('token');
const report = (what) => fetch('/ipc/report', { method: 'POST', body: JSON.stringify({ what }),
  headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' } });
document.getElementById('f').onload = () => {
  if (sessionStorage.getItem('left')) return report('back ' + location.origin);
  sessionStorage.setItem('left', '1');
  report('framed').then(() => { location.href = ')" + other + R"(/away'; });
};
</script>)";
  auto packed = brotli_compress(page);
  ASSERT_TRUE(packed);
  AppConfig config;
  config.identity = {"Frame Test", "1.0.0", "com.tindleworks.frame-test", "frame-test", "", {}};
  WindowConfig main;
  main.label = "main";
  main.title = "Frame Test";
  config.windows.push_back(main);
  config.assets.push_back({"/index.html", *packed});
  std::mutex mutex;
  std::vector<std::string> reports;
  // The command needs the application and the application takes the commands when it is made, so
  // the pointer is filled in afterwards. It is atomic because a task command may run on another
  // thread.
  std::atomic<Application*> running = nullptr;
  CommandRegistry commands;
  ASSERT_TRUE(commands.add("report", RunOn::task, [&](const Args& args) -> CommandResult {
    auto what = args.required<std::string>("what");
    if (!what) return std::unexpected(what.error());
    std::lock_guard lock(mutex);
    reports.push_back(*what);
    if (what->starts_with("back") && running) running.load()->quit(0);
    return json::OrderedJson();
  }));
  Application app(config, std::move(commands));
  running = &app;
  std::atomic<bool> done = false;
  // Bounds the test: 200 waits of 100 ms are 20 seconds, after which quit(3) ends the loop with a
  // code that the check for 0 rejects. Looking at `done` on every turn lets a run that ends early
  // join within about 100 ms.
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(100ms);
    if (!done) app.quit(3);
  });
  auto code = app.run({"frame-test"});
  done = true;
  // Joined before any assertion can return from the test: destroying a running std::thread ends
  // the process, and the thread uses `app`.
  watchdog.join();
  ASSERT_TRUE(code) << code.error().chain();
  std::string asked;
  for (const auto& r : (*peer)->requests()) asked += r.target + " ";
  EXPECT_EQ(*code, 0) << "the page did not come back in time; asked: " << asked;
  ASSERT_EQ(reports.size(), 2u) << asked;
  EXPECT_EQ(reports[0], "framed");
  EXPECT_TRUE(reports[1].starts_with("back http://127.0.0.1:")) << reports[1];
  // The second report must come from the bridge's own page, so the peer's port may not appear in
  // its origin.
  EXPECT_EQ(reports[1].find(std::to_string((*peer)->port())), std::string::npos) << reports[1];
  // Each target is followed by a space, as in "/frame /away ", so the search matches a whole
  // target and not the start of a longer one.
  EXPECT_NE(asked.find("/frame "), std::string::npos) << asked;
}

}  // namespace
}  // namespace core::shell
