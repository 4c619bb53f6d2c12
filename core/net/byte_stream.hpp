#pragma once
// The server side of one streamed answer, as a route sees it: a body of
// bytes sent as they come, on a connection of its own.

#include <functional>
#include <string>

namespace core::net {

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Queues bytes of the body; they go out in the order queued. Any thread.
  // Ignored once the connection has ended or close() was called.
  virtual void send(std::string bytes) = 0;
  // Ends the body after what is queued, and with it the connection. Any thread.
  virtual void close() = 0;
  // Called once when the connection has ended, whatever the reason: the
  // client went away, a write failed, or close() was done. Set it when the
  // stream is handed over: an end before then is not reported.
  virtual void on_close(std::function<void()> callback) = 0;
};

}  // namespace core::net
