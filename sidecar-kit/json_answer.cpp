#include "sidecar-kit/json_answer.hpp"

#include <algorithm>
#include <cctype>

namespace sidecar_kit {
namespace {

bool contains_folded(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// curl words its time-outs "Operation timed out after ...", "Connection
// timed out after ...", "SSL connection timeout"; the client's own wait
// for a free connection "no free connection in time".
bool timed_out(std::string_view text) {
  return contains_folded(text, "timed out") || contains_folded(text, "timeout") ||
         contains_folded(text, "no free connection in time");
}

// The reply began but its body did not arrive whole.
bool body_broke_off(std::string_view text) {
  return contains_folded(text, "transfer closed with") || text.starts_with("reply larger than its cap");
}

}  // namespace

std::string send_error_text(std::string_view url, const core::Error& error) {
  std::string text = "error sending request for url (" + std::string(url) + ")";
  if (timed_out(error.message())) text += ": operation timed out";
  return text;
}

core::Result<core::json::OrderedJson> json_answer(const core::net::HttpClient& client,
                                                  const core::net::HttpRequest& request) {
  if (!request.url.starts_with("https://"))
    return core::fail("error sending request for url (" + request.url + ")", core::Error("URL scheme is not allowed"));
  auto answer = client.send(request);
  if (!answer) {
    // The client's own words stay behind the interface's, for chain().
    if (body_broke_off(answer.error().message())) return core::fail(std::string(kDecodeError), answer.error());
    return core::fail(send_error_text(request.url, answer.error()), answer.error());
  }
  auto body = answer->ordered_json();
  if (!body) return core::fail(std::string(kDecodeError), body.error());
  return std::move(*body);
}

}  // namespace sidecar_kit
