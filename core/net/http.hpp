#pragma once
// Plain request and response types of the suite's HTTP servers. Free of the
// transport libraries so that routes and tests compile quickly.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::net {

class ByteStream;
class WebSocket;

// Header fields in arrival order; names compare case-insensitively.
class HeaderMap {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  // The first field of that name, or null.
  const std::string* first(std::string_view name) const;
  bool has(std::string_view name) const { return first(name) != nullptr; }

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

bool iequals(std::string_view a, std::string_view b);
// ASCII letters in lower case, as media types and parameter names compare.
std::string ascii_lower(std::string_view s);

// The most a server collects of one request body, unless a route says more.
inline constexpr std::size_t kBodyLimit = 2'097'152;

// The body of a request routed on its header alone. The router has it read
// only for a route that every layer let the request through to, so a
// refused request never has its body buffered.
class PendingBody {
 public:
  virtual ~PendingBody() = default;
  // Reads the body, up to `limit` bytes, and calls `done` once, on an I/O
  // thread, with what was read and whether it went past the limit. A body
  // declared longer than the limit is not read at all. If the connection
  // ends first, `done` is dropped uncalled.
  virtual void read(std::size_t limit, std::function<void(std::string body, bool too_large)> done) = 0;
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // as sent, still percent-encoded, without the query
  std::string query;   // the raw text after "?", empty when there is none
  HeaderMap headers;
  std::string body;
  // The most of the body its route takes. A layer may change it before the
  // body is read (HTTP/2 holds what arrives before then under kBodyLimit).
  std::size_t body_limit = kBodyLimit;
  // The body went past its limit: what was kept is incomplete.
  bool body_too_large = false;
  // Path parameters of the matched route, percent-decoded.
  std::vector<std::pair<std::string, std::string>> params;
  std::string peer;  // "address:port" of the client
  // Set while the body has not been read: the router completes the request
  // before a route's handler sees it.
  std::shared_ptr<PendingBody> pending_body;

  const std::string* param(std::string_view name) const;
};

struct Response {
  int status = 200;
  HeaderMap headers;
  std::string body;
  // Held by the transport until the reply is written or its connection
  // ends, so that whoever made it can wait for it to leave.
  std::shared_ptr<const void> until_written;
  // Set by WebSocket routes only: the connection is handed over after the
  // switching reply.
  std::function<void(std::shared_ptr<WebSocket>)> upgrade;
  // Set by streamed routes only: the status and headers go out without a
  // length, and the body is what is sent to the stream, until either side
  // ends the connection. The stream is handed over before the header is
  // written, so whatever is sent once the client has the header reaches it.
  // HTTP/1.1 only: on HTTP/2 the request is answered 505.
  std::function<void(std::shared_ptr<ByteStream>)> stream;

  static Response empty(int status);
  // `text/plain; charset=utf-8`
  static Response text(int status, std::string body);
  // `application/json`
  static Response json(int status, std::string body);
};

}  // namespace core::net
