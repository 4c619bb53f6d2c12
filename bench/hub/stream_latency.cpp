// Time from POST /events to the matching frame on /stream, against a running hub.
// Usage: stream_latency <data dir> <count>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/net/client.hpp"
#include "core/net/ws_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Arrivals {
  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::string, Clock::time_point> seen;

  void add(const std::string& frame) {
    auto at = frame.find("\"hook_event_type\":\"lat-");
    if (at == std::string::npos) return;
    auto start = at + 19;
    auto end = frame.find('"', start);
    std::lock_guard lock(mutex);
    seen[frame.substr(start, end - start)] = Clock::now();
    cv.notify_all();
  }
  bool wait(const std::string& name, Clock::time_point& at) {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.count(name) > 0; })) return false;
    at = seen[name];
    return true;
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stream_latency <data dir> <count>\n");
    return 2;
  }
  const std::string tls = std::string(argv[1]) + "/tls/";
  auto cert = core::files::read_file(tls + "server.crt");
  auto token = core::files::read_file(tls + "token");
  if (!cert || !token) {
    std::fprintf(stderr, "cannot read the hub's certificate or token\n");
    return 1;
  }
  const int count = std::stoi(argv[2]);
  Arrivals arrivals;
  core::net::WsRequest ws_req;
  ws_req.url = "wss://127.0.0.1:4001/stream";
  ws_req.trust = core::net::Trust::pinned(*cert);
  ws_req.headers.emplace_back("Authorization", "Bearer " + *token);
  core::net::WsHandlers handlers;
  handlers.on_message = [&](std::string m) { arrivals.add(m); };
  auto ws = core::net::WsClient::connect(ws_req, handlers);
  if (!ws) {
    std::fprintf(stderr, "stream: %s\n", ws.error().error.message().c_str());
    return 1;
  }
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(*cert));
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const std::string name = "lat-" + std::to_string(i);
    core::net::HttpRequest req;
    req.method = "POST";
    req.url = "https://127.0.0.1:4001/events";
    req.bearer(*token);
    req.json({{"source_app", "bench"}, {"session_id", "s"}, {"hook_event_type", name}, {"payload", {{"i", i}}}});
    const auto sent = Clock::now();
    auto r = client->send(req);
    Clock::time_point arrived;
    if (!r || r->status != 200 || !arrivals.wait(name, arrived)) {
      std::fprintf(stderr, "event %d was not delivered\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
  }
  std::printf("POST /events -> /stream frame, %d events: p50 %.3f ms, p99 %.3f ms\n", count, percentile(ms, 0.5),
              percentile(ms, 0.99));
  return 0;
}
