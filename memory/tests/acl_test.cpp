// What each of neurovel's windows may call of the shell: the main window's
// page its grants (the shell's open only on the server's client
// configuration), the memory browser's page none of the shell's commands but
// every one of the app's, and its window's label in its address. And the
// embedded page as the windows load it. The program runs copied beside a
// stand-in server, so that its start, which ends stray servers, ends none
// of another test's real ones. Last, a second launch. Headless, on a home of its own, with an opener on
// PATH that writes down what it is asked to open.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/ipc_call.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"

namespace neurovel::testing {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

// A window's page as the shell's "ui <label> <url>" line hands it over.
struct Page {
  std::string base, token;
};

Page page_from(const std::string& line) {
  const std::string url = line.substr(line.find(' ', 3) + 1);
  const auto token = url.find("#token=") + 7;
  return {url.substr(0, url.find('/', url.find("//") + 2)), url.substr(token, url.find('&', token) - token)};
}

class NeurovelAcl : public ::testing::Test {
 protected:
  NeurovelAcl() {
    std::filesystem::create_directories(bin());
    EXPECT_TRUE(core::files::write_atomic(bin() / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n", 0700));
    std::filesystem::copy_file(NEUROVEL_EXE, exe());
  }
  std::string exe() const { return (server_.dir() / "neurovel").string(); }
  std::filesystem::path bin() const { return env_.root() / "bin"; }
  std::string opened() const { return core::files::read_file(bin() / "xdg-open.log").value_or(""); }

  core::testing::IsolatedEnv env_;
  core::testing::ScopedEnvVar path_{"PATH", bin().string() + ":" + std::getenv("PATH")};
  sidecar_kit::testing::StandInServer server_{"neurovel-server"};
};

TEST_F(NeurovelAcl, EachWindowMayCallWhatItsGrantsHold) {
  core::testing::RunningApp app({exe(), "--headless"});
  ASSERT_TRUE(app.ready());
  ASSERT_EQ(app.call("open_memory_browser").status, 200);
  ASSERT_TRUE(app.printed_starting("ui memories-browser "));
  Page main, browser;
  for (const auto& line : app.lines()) {
    // Only the browser's page is told its window's label; the main page's
    // is the default.
    if (line.starts_with("ui main ")) {
      main = page_from(line);
      EXPECT_EQ(line.find("&label="), std::string::npos) << line;
    }
    if (line.starts_with("ui memories-browser ")) {
      browser = page_from(line);
      EXPECT_TRUE(line.ends_with("&label=memories-browser")) << line;
    }
  }
  ASSERT_FALSE(browser.token.empty());
  ASSERT_NE(browser.token, main.token);

  const std::string client_config = (env_.data_home() / "com.neurovel.app/tls/client_config.json").string();
  struct Case {
    const Page& page;
    std::string command;
    Json args;
    Json answer;  // a string for an error text, else the body
    bool ok;
  } cases[] = {
      {main, "plugin:app|version", Json::object(), "1.0.10", true},
      {main, "plugin:app|name", Json::object(), "Neurovel", true},
      {main, "plugin:app|identifier", Json::object(), "com.tindleworks.neurovel", true},
      {main, "plugin:autostart|is_enabled", Json::object(), false, true},
      {main, "plugin:window|is_visible", {{"label", "main"}}, false, true},
      {main, "plugin:shell|open", {{"path", client_config}}, nullptr, true},
      {main, "plugin:shell|open", {{"path", client_config + ".bak"}},
       "Command plugin:shell|open not allowed by ACL", false},
      {main, "plugin:shell|open", {{"path", "/etc/passwd"}}, "Command plugin:shell|open not allowed by ACL", false},
      {main, "plugin:shell|execute", {{"program", "sh"}}, "Command plugin:shell|execute not allowed by ACL", false},
      {main, "plugin:window|show", {{"label", "main"}}, "Command plugin:window|show not allowed by ACL", false},
      {main, "plugin:process|exit", {{"code", 3}}, "Command plugin:process|exit not allowed by ACL", false},
      {browser, "plugin:app|version", Json::object(), "Command plugin:app|version not allowed by ACL", false},
      {browser, "plugin:window|is_visible", {{"label", "memories-browser"}},
       "Command plugin:window|is_visible not allowed by ACL", false},
      {browser, "plugin:process|restart", Json::object(), "Command plugin:process|restart not allowed by ACL",
       false},
  };
  for (const auto& c : cases) {
    const auto r = core::testing::post_ipc(c.page.base, c.page.token, c.command, core::json::compact(c.args));
    const Json body = core::json::try_parse(r.body).value_or(Json(r.body));
    SCOPED_TRACE((&c.page == &main ? "main " : "browser ") + c.command + " -> " + r.body);
    if (c.ok) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(body, c.answer);
    } else {
      EXPECT_NE(r.status, 200);
      EXPECT_EQ(body, (Json{{"error", c.answer}}));
    }
  }
  // The app's own commands are every window's.
  for (const Page* page : {&main, &browser})
    EXPECT_EQ(core::testing::post_ipc(page->base, page->token, "get_config").status, 200)
        << (page == &main ? "main" : "browser");
  EXPECT_EQ(opened(), client_config + "\n");
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

// The document, uncompressed, titled "Neurovel", and every script and
// stylesheet it names, served under those names.
TEST_F(NeurovelAcl, ThePageIsServedWithTheNamesItsDocumentUses) {
  core::testing::RunningApp app({exe(), "--headless"});
  ASSERT_TRUE(app.ready());
  Page main;
  for (const auto& line : app.lines())
    if (line.starts_with("ui main ")) main = page_from(line);
  const auto get = [&](const std::string& path) {
    return core::testing::run_command({"curl", "-s", "--fail", main.base + path}).out;
  };
  const std::string document = get("/index.html");
  EXPECT_NE(document.find("<title>Neurovel</title>"), std::string::npos) << document;
  const std::regex named(R"re((?:src|href)="(/assets/[^"]+\.(js|css))")re");
  int files = 0;
  for (std::sregex_iterator it(document.begin(), document.end(), named), end; it != end; ++it, ++files)
    EXPECT_FALSE(get((*it)[1]).empty()) << (*it)[1];
  EXPECT_EQ(files, 2);
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

// A second launch hands over to the first, which shows its window; the
// second starts nothing and ends with 0.
TEST_F(NeurovelAcl, ASecondLaunchShowsMainAndStartsNothing) {
  core::testing::RunningApp app({exe(), "--headless"});
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(core::testing::eventually([&] { return server_.alive().size() == 1; }));
  const Json label = {{"label", "main"}};
  EXPECT_EQ(app.call("plugin:window|is_visible", label).body, false);
  const auto second = core::testing::run_command({exe(), "--headless"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(core::testing::eventually([&] { return app.call("plugin:window|is_visible", label).body == true; }));
  EXPECT_EQ(server_.pids().size(), 1u);
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

// Launch at login is the desktop's autostart entry "Neurovel", switched by
// the main window's page.
TEST_F(NeurovelAcl, LaunchAtLoginIsAnAutostartEntryThePageSwitches) {
  core::testing::RunningApp app({exe(), "--headless"});
  ASSERT_TRUE(app.ready());
  const auto entry = env_.root() / "config/autostart/com.tindleworks.neurovel.desktop";
  EXPECT_EQ(app.call("plugin:autostart|enable").status, 200);
  EXPECT_EQ(app.call("plugin:autostart|is_enabled").body, true);
  const std::string text = core::files::read_file(entry).value_or("");
  EXPECT_NE(text.find("Name=Neurovel\n"), std::string::npos) << text;
  EXPECT_NE(text.find(exe()), std::string::npos) << text;
  EXPECT_EQ(app.call("plugin:autostart|disable").status, 200);
  EXPECT_FALSE(std::filesystem::exists(entry));
  app.signal(SIGTERM);
  EXPECT_EQ(app.wait(20s), 0);
}

}  // namespace
}  // namespace neurovel::testing
