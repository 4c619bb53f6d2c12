#pragma once
// A window's bridge as its printed line names it, and calls to its commands
// through curl, for the tests that run an application.

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/testing/command.hpp"

namespace core::shell::testing {

struct BridgeAddress {
  std::string base;  // "http://127.0.0.1:<port>"
  std::string token;
};

struct BridgeReply {
  int status = 0;  // 0: no answer came
  std::string body;
};

// From the first line "ui main http://127.0.0.1:<port>/<page>#token=<token>" in `text`.
inline std::optional<BridgeAddress> main_window_bridge(const std::string& text) {
  static const std::regex form(R"(ui main (http://127\.0\.0\.1:[0-9]+)/[^#\s]*#token=([0-9a-f]{32,}))");
  std::smatch m;
  if (!std::regex_search(text, m, form)) return std::nullopt;
  return BridgeAddress{m[1], m[2]};
}

// POST /ipc/<command> with the window's token; the command name
// percent-encoded, the body (of any length) through curl's input.
inline BridgeReply call_command(const BridgeAddress& bridge, const std::string& command, const std::string& body) {
  std::string encoded;
  for (char c : command) {
    if (c == ':')
      encoded += "%3A";
    else if (c == '|')
      encoded += "%7C";
    else
      encoded += c;
  }
  auto r = core::testing::run_command({"curl", "-s", "--max-time", "20", "-X", "POST", "-H",
                                       "Authorization: Bearer " + bridge.token, "-H", "Content-Type: application/json",
                                       "--data-binary", "@-", "-w", "\n%{http_code}", bridge.base + "/ipc/" + encoded},
                                      body);
  auto nl = r.out.rfind('\n');
  if (r.exit_code != 0 || nl == std::string::npos) return {};
  return {std::stoi(r.out.substr(nl + 1)), r.out.substr(0, nl)};
}

}  // namespace core::shell::testing
