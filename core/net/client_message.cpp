/*
 * Fills in requests, checks header text, and looks up or parses what a response holds. The request
 * setters change the object in place and return it, so calls can be chained; they store header
 * text as given, and check_header is a separate step. Failures in checking or parsing come back as
 * error results.
 */
#include "core/net/client_message.hpp"

#include <algorithm>
#include <cctype>

namespace core::net {
namespace {

// Catching J's own exception type lets one template serve both JSON types and turns a parse
// failure into an error result.
template <class J>
Result<J> parse_body(const std::string& body) {
  try {
    return J::parse(body);
  } catch (const typename J::exception& e) {
    return fail(e.what());
  }
}

// Bytes are compared as unsigned char because std::tolower is undefined for the negative values a
// plain char may hold. Texts of different length are unequal.
bool equal_no_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

bool is_http_token(std::string_view text) {
  // The empty check is needed because all_of is true for an empty range.
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// The view points into `headers`, so it is valid only while that entry lives unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equal_no_case(key, name)) return value;
  return std::nullopt;
}

Status check_header(std::string_view name, std::string_view value) {
  if (!is_http_token(name)) return fail("invalid header name `" + std::string(name) + "`");
  // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the view
  // would end before it and a NUL in the value would pass. An empty value is accepted.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return fail("invalid value for header `" + std::string(name) + "`: line break or NUL");
  return {};
}

std::string reply_over_cap(std::size_t cap) {
  return "reply larger than its cap of " + std::to_string(cap) + " bytes; connection closed";
}

std::string redirect_to_plain_http(std::string_view url) {
  return "redirect from HTTPS to plain HTTP refused (" + std::string(url) + ")";
}

HttpRequest& HttpRequest::json(const json::Json& value) {
  body = json::compact(value);
  return header("Content-Type", "application/json");
}

HttpRequest& HttpRequest::bearer(std::string_view token) {
  return header("Authorization", "Bearer " + std::string(token));
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
  // Appends even when the name is already present, so repeated headers keep their order and
  // find_header still returns the earliest.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string HttpResponse::status_line() const {
  std::string line = std::to_string(status);
  if (!reason.empty()) line += " " + reason;
  return line;
}

// Both parse the body afresh on each call; nothing is cached.
Result<json::Json> HttpResponse::json() const { return parse_body<json::Json>(body); }
Result<json::OrderedJson> HttpResponse::ordered_json() const { return parse_body<json::OrderedJson>(body); }

// The views returned refer to string literals, so they stay valid for the whole program. The
// search is linear and does not depend on the table's order.
std::string_view standard_reason(int status) {
  // clang-format off
  static constexpr std::pair<int, std::string_view> phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // clang-format on
  auto found = std::ranges::find(phrases, status, &std::pair<int, std::string_view>::first);
  // An unlisted code such as 299 reaches the end of the table and gives an empty view.
  return found == std::end(phrases) ? std::string_view() : found->second;
}

}  // namespace core::net
