#pragma once
// What an outgoing HTTP request carries and what comes back.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace core::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header with this name, compared without case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// RFC 9110 token: the form of a method or a header name.
bool is_http_token(std::string_view text);

// Refuses a header that would split the request: an empty or malformed name,
// or a line break or NUL in the value.
Status check_header(std::string_view name, std::string_view value);

// One part of a multipart/form-data body: a text field, or a file when it
// has a file name.
struct FormPart {
  std::string name;
  std::string data;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

// Receives one chunk of a streamed response; returning false ends the
// transfer early (the response received so far is still returned).
using StreamSink = std::function<bool(std::string_view)>;

// What one reply may hold unless the caller says otherwise: room for any
// answer the suite's own servers give, while a peer that never stops
// sending costs no more than this.
inline constexpr std::size_t kDefaultReplyCap = std::size_t{8} << 20;

// The error text of a reply that grew past `cap` bytes.
std::string reply_over_cap(std::size_t cap);

// The error text of a request begun on HTTPS that a redirect would have
// taken on in the clear, to `url`.
std::string redirect_to_plain_http(std::string_view url);

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;            // raw bytes, sent as they are
  std::vector<FormPart> form;  // when not empty, a multipart/form-data body instead of `body`
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange, body included
  // Redirects followed in a row, within the same time-out; past them the
  // request fails. None by default: a redirect is then the response. From
  // an https address only https redirects are followed; one to plain http
  // fails with redirect_to_plain_http().
  int max_redirects = 0;

  // Streaming: a 2xx body goes to these as it arrives instead of into the
  // response, each chunk to `on_chunk` and each line (without "\n" or
  // "\r\n"; a last unterminated line at the end) to `on_line`. Bodies of
  // other statuses are collected in the response, so callers can show them.
  // Both run on the thread performing the request.
  StreamSink on_chunk;
  StreamSink on_line;
  // With streaming: the status and headers of the 2xx response, once,
  // before its first chunk (so a receiver learns the stated length);
  // returning false ends the transfer as a sink does.
  std::function<bool(const HttpResponse&)> on_head;

  // The most the reply may hold, status line and headers included; with
  // streaming, the most the headers and each line may hold (chunks handed
  // to `on_chunk` do not count). Past it the request fails with
  // reply_over_cap() and its connection is closed, never reused.
  std::size_t max_reply_bytes = kDefaultReplyCap;

  // A JSON body with the JSON content type.
  HttpRequest& json(const json::Json& value);
  // "Authorization: Bearer <token>".
  HttpRequest& bearer(std::string_view token);
  HttpRequest& header(std::string name, std::string value);
};

struct HttpResponse {
  int status = 0;
  // As the server sent it; the standard phrase where the protocol carries
  // none (HTTP/2).
  std::string reason;
  Headers headers;
  std::string body;  // empty when the body was streamed

  bool ok() const { return status >= 200 && status < 300; }
  // "404 Not Found", or just "404" when there is no phrase.
  std::string status_line() const;
  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
  // The body as JSON; the error is the JSON parser's message.
  Result<json::Json> json() const;
  // The same with the members in the order the peer sent them, for answers
  // that are passed on unchanged.
  Result<json::OrderedJson> ordered_json() const;
};

// The standard reason phrase of a status code ("Service Unavailable" for
// 503); empty for a code that has none.
std::string_view standard_reason(int status);

}  // namespace core::net
