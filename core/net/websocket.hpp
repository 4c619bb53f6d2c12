#pragma once
// The server side of one upgraded WebSocket connection, as a route sees it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::net {

using SharedText = std::shared_ptr<const std::string>;

class WebSocket {
 public:
  virtual ~WebSocket() = default;

  // Queues one text message; messages go out in the order queued. Any thread.
  // Ignored once the connection has closed.
  void send_text(std::string text) { send_text(std::move(text), nullptr); }
  // The same, and `done` learns on an I/O thread whether the message was
  // written (true) or the connection ended first (false). A sender that waits
  // for it before the next message keeps at most one message in memory.
  void send_text(std::string text, std::function<void(bool sent)> done) {
    send_text(std::make_shared<const std::string>(std::move(text)), std::move(done));
  }
  // The same for a text that many connections send: each queues the one
  // text, none takes a copy.
  void send_text(SharedText text) { send_text(std::move(text), nullptr); }
  virtual void send_text(SharedText text, std::function<void(bool sent)> done) = 0;
  // Queues several texts at once, in order; `done` tells of the last one (an
  // empty list is reported not sent). Queued together, they are written together.
  virtual void send_texts(std::vector<SharedText> texts, std::function<void(bool sent)> done) {
    if (texts.empty()) {
      if (done) done(false);
      return;
    }
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) send_text(std::move(texts[i]));
    send_text(std::move(texts.back()), std::move(done));
  }
  // The same for a binary message; text and binary messages share one order.
  void send_binary(std::string data) { send_binary(std::move(data), nullptr); }
  virtual void send_binary(std::string data, std::function<void(bool sent)> done) = 0;
  // Sends a close frame after the queued messages. Any thread.
  virtual void close() = 0;
  // The same with a close code of the application's own (4000 to 4999). A
  // stand-in without codes closes as close() does.
  virtual void close(std::uint16_t code) {
    (void)code;
    close();
  }

  // Runs `work` on the connection's I/O thread once `delay` has passed (when
  // zero: at once, before returning, if called on that thread; else as soon
  // as it can), whether or not the connection is still open;
  // so a sender can pace itself without a thread of its own. Any thread. A
  // stand-in without threads runs it at once.
  virtual void defer(std::chrono::microseconds delay, std::function<void()> work) {
    (void)delay;
    work();
  }

  // Received text (`binary` false) and binary messages, on an I/O thread.
  // Pings are answered without a call.
  virtual void on_message(std::function<void(std::string_view data, bool binary)> callback) = 0;
  // Called once when the connection has ended, whatever the reason. Set it in
  // the route's handler: an end that comes before it is set is not reported.
  virtual void on_close(std::function<void()> callback) = 0;
};

}  // namespace core::net
