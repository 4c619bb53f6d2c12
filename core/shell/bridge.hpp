#pragma once
// The UI bridge: the loopback HTTP server through which each window's page
// loads its embedded interface, calls commands (POST /ipc/<command>) and
// receives events (WebSocket at /events), the bytes events among them also
// on a stream of their own (GET /bytes). Every window gets a random token
// for this launch; the token names the calling window for the permission
// check, and is never logged. Requests with a foreign Host or Origin header
// are refused, so other web pages and DNS rebinding cannot reach commands.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"
#include "core/shell/app_config.hpp"
#include "core/shell/commands.hpp"
#include "core/shell/events.hpp"

namespace core::shell {

struct BridgeOptions {
  // An event socket that has not sent its token by then is closed with 4401.
  std::chrono::milliseconds first_message_timeout{10'000};
  // The application's runtime, which its owner stops after the bridge is
  // gone; without one the bridge runs `io_threads` of its own.
  std::shared_ptr<net::Runtime> runtime;
  unsigned io_threads = 2;
  // The application's own routes beside the page and the commands, behind
  // the same Host and Origin checks and a window's token.
  std::vector<net::RouteSet> routes;
  // Commands wait for open_commands() (the application's setup).
  bool hold_commands = false;
};

class BridgeServer final : public EventEmitter {
 public:
  // Binds 127.0.0.1 on a free port and serves on the runtime. `app`'s
  // assets are copied (they point at static data); `dispatcher` must outlive
  // the server.
  static Result<std::unique_ptr<BridgeServer>> start(const AppConfig& app, const Dispatcher& dispatcher,
                                                     BridgeOptions options = {});
  ~BridgeServer() override;  // stops and joins
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  std::uint16_t port() const;

  // Registers a window and returns its URL
  // "http://127.0.0.1:<port>/<page>#token=<token>"; a label registered twice
  // keeps its first token. Empty when no random token could be made.
  std::string add_window(std::string_view label, std::string_view page);

  // Lets the commands held so far run, and every later one at once.
  void open_commands();
  // Answers held and later commands with `why` (503), then waits until the
  // answers under way are written, at most `budget`; false when it ran out.
  // For the application's end, before its runtime stops.
  bool close_commands(const std::string& why, std::chrono::milliseconds budget);

  void emit(std::string_view event, const json::OrderedJson& payload) override;
  void emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) override;
  // A window that holds a bytes stream open (GET /bytes) gets the event
  // there, framed with its name, and not on its event sockets: a page that
  // reads a program's output so is spared the Base64 text, which a browser
  // reads off its event socket several times more slowly. Every other window
  // gets the event.
  void emit_bytes(std::string_view event, std::string_view bytes) override;

  struct Impl;

 private:
  explicit BridgeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace core::shell
