#pragma once
// The real vault program for tests that need a running vault: started
// headless on the test's home (core::testing::IsolatedEnv), its commands
// called through the bridge as the page calls them. Its health server takes
// port 5004, so such tests run in a private network namespace.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "core/base/json.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/ipc_call.hpp"

namespace lockmere::testing {

class RunningLockmere {
 public:
  // Ready once its window's bridge line is out and both sockets are in `vault_dir`.
  RunningLockmere(const std::filesystem::path& exe, const std::filesystem::path& vault_dir)
      : child_({exe.string(), "--headless"}) {
    const std::string prefix = "ui main ";
    for (auto line = child_.line(); line; line = child_.line()) {
      if (!line->starts_with(prefix)) continue;
      const std::string url = line->substr(prefix.size());
      base_ = url.substr(0, url.find("/index.html"));
      token_ = url.substr(url.find("#token=") + 7);
      break;
    }
    for (int i = 0; i < 300 && !std::filesystem::exists(vault_dir / "canvas.sock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~RunningLockmere() {
    if (!stopped_) stop();
  }
  // SIGTERM, as a session's end sends it: the exit code, none when the
  // program died of a signal (a crash at exit) or outlived the wait.
  std::optional<int> stop() {
    stopped_ = true;
    child_.signal(SIGTERM);
    return child_.wait();
  }
  bool ready() const { return !token_.empty(); }

  // POST /ipc/<command>: the command's answer in the order it was sent, or
  // its error text.
  core::shell::CommandResult invoke(const std::string& command, const core::json::Json& args = core::json::Json::object()) const {
    const auto r = core::testing::post_ipc(base_, token_, command, core::json::compact(args));
    auto body = core::json::OrderedJson::parse(r.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return std::unexpected("not JSON: " + std::to_string(r.status) + " " + r.body);
    // A refusal is {"error": <text>}.
    if (r.status != 200) return std::unexpected(body.value("error", r.body));
    return body;
  }

 private:
  core::testing::ChildProcess child_;
  std::string base_;
  std::string token_;
  bool stopped_ = false;
};

}  // namespace lockmere::testing
