#pragma once
// A window's bridge as its printed line names it, and calls to its commands
// through curl, for the tests that run an application.

#include <optional>
#include <regex>
#include <string>

#include "core/testing/ipc_call.hpp"

namespace core::shell::testing {

struct BridgeAddress {
  std::string base;  // "http://127.0.0.1:<port>"
  std::string token;
};

// From the first line "ui main http://127.0.0.1:<port>/<page>#token=<token>" in `text`.
inline std::optional<BridgeAddress> main_window_bridge(const std::string& text) {
  static const std::regex form(R"(ui main (http://127\.0\.0\.1:[0-9]+)/[^#\s]*#token=([0-9a-f]{32,}))");
  std::smatch m;
  if (!std::regex_search(text, m, form)) return std::nullopt;
  return BridgeAddress{m[1], m[2]};
}

using BridgeReply = core::testing::IpcReply;

// POST /ipc/<command> with the window's token, as the page calls it.
inline BridgeReply call_command(const BridgeAddress& bridge, const std::string& command, const std::string& body) {
  return core::testing::post_ipc(bridge.base, bridge.token, command, body);
}

}  // namespace core::shell::testing
