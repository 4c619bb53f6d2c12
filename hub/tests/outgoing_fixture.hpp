#pragma once
// A hub with loopback fakes for the outside servers its drovel and Gitea
// routes call, and the helpers those tests share.

#include <regex>
#include <thread>

#include "core/base/clock.hpp"
#include "core/testing/captured_output.hpp"
#include "hub/server/db.hpp"
#include "hub_fixture.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace pellmoor::server::testing {

// Times that a test cannot know are written as T, so frames compare whole.
inline std::string without_times(const std::string& text) {
  static const std::regex times(R"re("(created_at|updated_at|timestamp|last_seen)":\d+)re");
  return std::regex_replace(text, times, "\"$1\":T");
}

inline std::vector<std::string> without_times(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(without_times(f));
  return out;
}

// `Fixture` with a hub that gives up on outside servers after `Ms`
// milliseconds, for peers that never answer.
template <class Fixture, int Ms>
class WithOutgoingLimit : public Fixture {
 protected:
  static constexpr std::chrono::milliseconds kLimit{Ms};
  WithOutgoingLimit() { this->outgoing_limit = kLimit; }
};

// A reply body as JSON (null when it is not JSON).
inline core::json::Json json_of(const std::string& body) { return core::json::try_parse(body).value_or(nullptr); }

inline std::unique_ptr<fakes::FakePeer> fake(std::vector<fakes::FakeRoute> routes,
                                             fakes::Scheme scheme = fakes::Scheme::http) {
  auto peer = fakes::FakePeer::start(std::move(routes), scheme);
  EXPECT_TRUE(peer) << (peer ? "" : peer.error().chain());
  return peer ? std::move(*peer) : nullptr;
}

// True once `text` shows up in the captured standard output or error (within `limit`).
inline bool logged(const core::testing::CapturedOutput& output, const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    if ((output.out() + output.err()).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace pellmoor::server::testing
