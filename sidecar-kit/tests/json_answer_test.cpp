// What json_answer makes of failures that need no peer: only https is sent.

#include "sidecar-kit/json_answer.hpp"

#include <gtest/gtest.h>

namespace sidecar_kit {
namespace {

// The refusal comes before any connection, so no listener is needed. An address without a scheme
// is refused like http and ftp. The outer message names the address, and the root message holds
// the actual cause.
TEST(JsonAnswer, SendsOnlyHttps) {
  auto client = core::net::HttpClient::create();
  ASSERT_TRUE(client);
  for (const char* url : {"http://127.0.0.1:9/api/tags", "ftp://localhost/x", "localhost:8002/health"}) {
    core::net::HttpRequest request;
    request.url = url;
    auto answer = json_answer(*client, request);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().message(), "error sending request for url (" + std::string(url) + ")");
    EXPECT_EQ(answer.error().root_message(), "URL scheme is not allowed") << url;
  }
}

// The suffix depends on the wording of curl's error: both "timed out" and "timeout" count. A
// refused connection gets no suffix, although its text also mentions milliseconds.
TEST(JsonAnswer, TimeOutsAreToldAsSuch) {
  const std::pair<const char*, const char*> cases[] = {
      {"Operation timed out after 400 milliseconds with 0 bytes received", ": operation timed out"},
      {"Connection timed out after 5001 milliseconds", ": operation timed out"},
      {"SSL connection timeout", ": operation timed out"},
      {"Failed to connect to localhost port 8002 after 0 ms: Couldn't connect to server", ""},
  };
  for (const auto& [curl, suffix] : cases)
    EXPECT_EQ(send_error_text("https://localhost:8002/x", core::Error(curl)),
              std::string("error sending request for url (https://localhost:8002/x)") + suffix);
}

}  // namespace
}  // namespace sidecar_kit
