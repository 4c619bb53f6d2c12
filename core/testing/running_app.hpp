#pragma once
// An application under test, started with --headless and driven through its
// bridge as its page drives it: the bridge's address and the window token
// are taken from its "ui <window> <url>" line, and everything it prints is
// kept in lines.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/ipc_call.hpp"

namespace core::testing {

class RunningApp {
 public:
  struct Reply {
    int status;
    json::Json body;  // the body as text when it is not JSON
  };

  // Reads its output (each line within `wait`) until the window's line.
  RunningApp(const std::vector<std::string>& argv, const std::string& window = "main",
             std::chrono::milliseconds wait = std::chrono::seconds(15))
      : child_(argv, Stdin::inherit, Stderr::merge) {
    const std::string prefix = "ui " + window + " ";
    for (auto line = child_.line(wait); line; line = child_.line(wait)) {
      lines_.push_back(*line);
      if (!line->starts_with(prefix)) continue;
      const std::string url = line->substr(prefix.size());
      base_ = url.substr(0, url.find('/', url.find("//") + 2));
      token_ = url.substr(url.find("#token=") + 7);
      break;
    }
  }

  bool ready() const { return !base_.empty(); }
  // "http://127.0.0.1:<port>", and the window's token.
  const std::string& base() const { return base_; }
  const std::string& token() const { return token_; }
  Reply call(const std::string& command, const json::Json& args = json::Json::object()) const {
    auto r = post_ipc(base_, token_, command, json::compact(args));
    return {r.status, json::try_parse(r.body).value_or(json::Json(r.body))};
  }
  // Everything printed so far, after reading what comes within `wait` of
  // each line.
  const std::vector<std::string>& lines(std::chrono::milliseconds wait = std::chrono::milliseconds(200)) {
    for (auto next = child_.line(wait); next; next = child_.line(wait)) lines_.push_back(*next);
    return lines_;
  }
  // Reads the output until `line` has come, or one starting with `prefix`.
  bool printed(const std::string& line) {
    return printed_with([&](const std::string& l) { return l == line; });
  }
  bool printed_starting(const std::string& prefix) {
    return printed_with([&](const std::string& l) { return l.starts_with(prefix); });
  }
  // Reads the output until a line matches (15 s for each line at most).
  bool printed_with(const std::function<bool(const std::string&)>& match) {
    if (std::ranges::any_of(lines_, match)) return true;
    for (auto next = child_.line(); next; next = child_.line()) {
      lines_.push_back(*next);
      if (match(*next)) return true;
    }
    return false;
  }
  void signal(int sig) const { child_.signal(sig); }
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(15)) { return child_.wait(limit); }

 private:
  ChildProcess child_;
  std::vector<std::string> lines_;
  std::string base_, token_;
};

}  // namespace core::testing
