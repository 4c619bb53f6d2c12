/*
 * Runs the relay's single thread: run() calls session() over and over, logs how each one ended and
 * sleeps in between. A session builds the request, starts an asynchronous connect and then waits
 * twice on a SessionState, first for the attempt's answer and then for the close. The connection's
 * callbacks fill that state from other threads, while messages go straight to the emitter without
 * passing through the relay's thread. One stop token cuts short both waits and the sleep.
 */
#include "canvas/hub_link/stream_relay.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

#include "canvas/hub_link/hub_cert.hpp"
#include "canvas/hub_link/stream_events.hpp"
#include "core/net/ws_client.hpp"

namespace tessaly::hub {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstDelay = 2s;
constexpr auto kLongestDelay = 60s;

// What the connection's threads hand to the relay's thread.
struct SessionState {
  std::mutex mutex;
  // The `_any` variant, since only it can wait with a stop token.
  std::condition_variable_any changed;
  // Empty until the attempt has answered, with a client or with an error.
  std::optional<core::net::WsConnectResult> opened;
  std::optional<core::Status> ended;
};

const core::log::Logger& canvas_log() {
  static const core::log::Logger logger("tessaly");
  return logger;
}

}  // namespace

core::Result<std::unique_ptr<StreamRelay>> StreamRelay::spawn(std::shared_ptr<core::shell::EventEmitter> events,
                                                              RelaySettings settings, RelayOptions options) {
  if (!options.log)
    options.log = [](core::log::Level level, std::string_view line) { canvas_log().write(level, line); };
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<StreamRelay> relay(new StreamRelay(std::move(events), std::move(settings), std::move(options)));
  try {
    // The thread keeps a bare pointer: the relay stays at one place on the heap, and its
    // destructor joins the thread before the members go.
    relay->thread_ = std::jthread([r = relay.get()](std::stop_token stop) { r->run(std::move(stop)); });
  } catch (const std::system_error& e) {
    return core::fail(std::string("start hub stream relay: ") + e.what());
  }
  return relay;
}

StreamRelay::~StreamRelay() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void StreamRelay::run(std::stop_token stop) const {
  std::chrono::milliseconds delay = kFirstDelay;
  while (!stop.stop_requested()) {
    auto ended = session(stop);
    // A session cut short by the stop returns an end that says nothing about the hub, so it must
    // not be logged.
    if (stop.stop_requested()) return;
    const std::string wait = " \xE2\x80\x94 reconnecting in " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + "s";
    // A hub that stops or restarts may drop the stream without a close frame;
    // that is the stream's end as much as a proper close, and no fault here.
    if (ended.opened || ended.how)
      options_.log(core::log::Level::info,
                   "[hub_ws] stream closed" + (ended.how ? "" : " (" + ended.how.error().message() + ")") + wait);
    else
      options_.log(core::log::Level::warn, "[hub_ws] " + ended.how.error().message() + wait);
    if (!options_.sleeper->sleep_for(delay, stop)) return;
    // The waits run 2, 4, 8, 16, 32 and then 60 s, as 64 is capped.
    delay = std::min<std::chrono::milliseconds>(delay * 2, kLongestDelay);
  }
}

StreamRelay::SessionEnd StreamRelay::session(std::stop_token stop) const {
  auto cert = read_hub_cert(settings_.cert_pem);
  if (!cert) return {.how = std::unexpected(std::move(cert.error()))};
  core::net::WsRequest request;
  request.url = "wss://" + settings_.host + ":" + std::to_string(settings_.port) + "/stream";
  request.headers.emplace_back("Authorization", "Bearer " + settings_.token);
  request.trust = core::net::Trust::sole_roots(std::move(*cert));
  request.timeout = options_.connect_timeout;
  request.idle_timeout = options_.idle_timeout;

  // The handlers hold the state weakly: the connection they belong to is
  // itself kept in it.
  auto state = std::make_shared<SessionState>();
  std::weak_ptr<SessionState> weak = state;
  core::net::WsHandlers handlers;
  handlers.on_message = [events = events_, stop](std::string frame) {
    // Frames that still arrive once the stop is asked for are dropped before they are parsed.
    if (stop.stop_requested()) return;
    if (auto event = stream_event(frame)) events->emit(event->name, event->payload);
  };
  handlers.on_close = [weak](const core::Status& end) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      s->ended = end;
      s->changed.notify_all();
    }
  };
  const std::string url = request.url;
  core::net::WsClient::connect_async(std::move(request), std::move(handlers),
                                     [state](core::net::WsConnectResult opened) {
                                       std::lock_guard lock(state->mutex);
                                       state->opened = std::move(opened);
                                       state->changed.notify_all();
                                     });

  std::unique_ptr<core::net::WsClient> client;
  {
    // The predicate is checked before sleeping, so an answer that came first is not missed; false
    // means the stop came with no answer.
    std::unique_lock lock(state->mutex);
    // An attempt cut short finishes on its own thread, which drops it.
    if (!state->changed.wait(lock, stop, [&] { return state->opened.has_value(); })) return {};
    if (!*state->opened) return {.how = std::unexpected(std::move(state->opened->error().error))};
    // Taken out of the state, so that the reset below lets go of the connection.
    client = std::move(**state->opened);
  }
  options_.log(core::log::Level::info, "[hub_ws] connected to " + url);
  core::Status ended;
  {
    std::unique_lock lock(state->mutex);
    // On a stop `ended` keeps its default, which run() drops unread.
    if (state->changed.wait(lock, stop, [&] { return state->ended.has_value(); })) ended = std::move(*state->ended);
  }
  // Outside the lock: closing waits for the connection's thread, whose
  // handler may be taking it.
  client.reset();
  return {.opened = true, .how = std::move(ended)};
}

}  // namespace tessaly::hub
