#pragma once
// The relay of the hub's live stream (/stream) into interface events. One
// thread runs one session after another: connect, hand every message to the
// windows as the event of its kind, and after the session ends, whatever
// ended it, wait and connect again. A stream that was open and ends, closed
// properly or dropped by the hub, is logged as closed at info; only a stream
// that cannot be opened is a warning. The wait starts at 2 s and doubles up
// to 60 s; it is never reset, so a hub that keeps dropping the stream is not
// hammered. The relay trusts the hub's certificate as its only root and, unlike
// the HTTP client, checks that it names the host. Only destroying the relay
// stops it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/error.hpp"
#include "core/base/log.hpp"
#include "core/base/sleeper.hpp"
#include "core/shell/events.hpp"

namespace tessaly::hub {

struct RelaySettings {
  std::string host;
  std::uint16_t port = 0;
  std::string token;
  std::string cert_pem;
};

using RelayLog = std::function<void(core::log::Level, std::string_view)>;

struct RelayOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  // A stream silent this long (pings unanswered) is taken for dead.
  std::chrono::milliseconds idle_timeout{60'000};
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
  // Where the "[hub_ws] " lines go; the canvas's levelled log when unset.
  RelayLog log;
};

class StreamRelay {
 public:
  // Fails only when its thread cannot be started.
  static core::Result<std::unique_ptr<StreamRelay>> spawn(std::shared_ptr<core::shell::EventEmitter> events,
                                                          RelaySettings settings, RelayOptions options = {});
  // Aborts: a wait or a connection attempt is cut short, an open stream is
  // dropped, and nothing is emitted or logged afterwards.
  ~StreamRelay();
  StreamRelay(const StreamRelay&) = delete;
  StreamRelay& operator=(const StreamRelay&) = delete;

 private:
  StreamRelay(std::shared_ptr<core::shell::EventEmitter> events, RelaySettings settings, RelayOptions options)
      : events_(std::move(events)), settings_(std::move(settings)), options_(std::move(options)) {}

  struct SessionEnd {
    bool opened = false;  // the stream was open before it ended
    core::Status how;     // success when it closed properly, else why it could not open or was dropped
  };

  void run(std::stop_token stop) const;
  // One connection, until the stream ends.
  SessionEnd session(std::stop_token stop) const;

  std::shared_ptr<core::shell::EventEmitter> events_;
  RelaySettings settings_;
  RelayOptions options_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace tessaly::hub
