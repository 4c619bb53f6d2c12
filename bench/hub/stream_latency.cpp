// Time from POST /events to the matching frame on /stream, against a running
// hub on 127.0.0.1:<port> with the certificate and token of the data
// directory. Without a rate (or with 0), each poster posts its next event
// once its previous one's frame has arrived, `posters` of them at once (one
// unless given); with a rate, one poster posts that many events per second
// whatever the frames do, and each is timed from its own POST.
// Usage: stream_latency <data dir> <port> <count> [events per second] [posters]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/stats.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: stream_latency <data dir> <port> <count> [events per second] [posters]\n");
    return 2;
  }
  const std::string tls = std::string(argv[1]) + "/tls/";
  auto cert = core::files::read_file(tls + "server.crt");
  auto token = core::files::read_file(tls + "token");
  if (!cert || !token) {
    std::fprintf(stderr, "cannot read the hub's certificate or token\n");
    return 1;
  }
  const std::string origin = std::string("127.0.0.1:") + argv[2];
  const int count = std::stoi(argv[3]);
  Arrivals arrivals;
  core::net::WsRequest ws_req;
  ws_req.url = "wss://" + origin + "/stream";
  ws_req.trust = core::net::Trust::pinned(*cert);
  ws_req.headers.emplace_back("Authorization", "Bearer " + *token);
  core::net::WsHandlers handlers;
  handlers.on_message = [&](std::string m) { arrivals.add(m); };
  auto ws = core::net::WsClient::connect(ws_req, handlers);
  if (!ws) {
    std::fprintf(stderr, "stream: %s\n", ws.error().error.message().c_str());
    return 1;
  }
  const double rate = argc >= 5 ? std::stod(argv[4]) : 0;
  const int posters = argc == 6 ? std::max(1, std::stoi(argv[5])) : 1;
  if (rate > 0 && posters > 1) {
    std::fprintf(stderr, "a rate is kept by one poster\n");
    return 2;
  }
  // Each run names its events apart: a new stream's backlog holds the last run's.
  const std::string run = "lat-" + std::to_string(::getpid()) + "-";
  auto name = [&run](int i) { return run + std::to_string(i); };
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(*cert));
  auto post = [&](int i) {
    core::net::HttpRequest req;
    req.method = "POST";
    req.url = "https://" + origin + "/events";
    req.bearer(*token);
    req.json({{"source_app", "bench"}, {"session_id", "s"}, {"hook_event_type", name(i)},
              {"payload", {{"i", i}}}});
    auto r = client->send(req);
    return r && r->status == 200;
  };
  std::vector<Clock::time_point> sent(static_cast<std::size_t>(count));
  const auto start = Clock::now();
  // Poster p posts the events p, p + posters, ...
  std::atomic<bool> failed{false};
  auto poster = [&](int first) {
    for (int i = first; i < count && !failed; i += posters) {
      if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(i / rate));
      sent[static_cast<std::size_t>(i)] = Clock::now();
      Clock::time_point arrived;
      if (!post(i) || (rate == 0 && !arrivals.wait(name(i), arrived))) {
        std::fprintf(stderr, "event %d was not delivered\n", i);
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) threads.emplace_back(poster, p);
  for (auto& t : threads) t.join();
  if (failed) return 1;
  const double achieved = count / std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    Clock::time_point arrived;
    if (!arrivals.wait(name(i), arrived)) {
      std::fprintf(stderr, "event %d was not delivered\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(arrived - sent[static_cast<std::size_t>(i)]).count());
  }
  if (rate > 0) std::printf("posting at %.0f events/s (%.0f achieved), ", rate, achieved);
  if (posters > 1) std::printf("%d posters, ", posters);
  std::printf("POST /events -> /stream frame, %d events: p50 %.3f ms, p99 %.3f ms\n", count, bench::percentile(ms, 0.5),
              bench::percentile(ms, 0.99));
  return 0;
}
