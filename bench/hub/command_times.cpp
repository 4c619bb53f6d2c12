// How long the status and metrics pages' commands take against a running hub
// whose store is already filled. Prints one line per command: the median of
// five calls in milliseconds.
// Usage: command_times <data dir> <api port>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "hub/app/health_state.hpp"
#include "hub/app/metric_commands.hpp"
#include "hub/app/module_stats.hpp"

namespace {

double median_ms(const std::function<void()>& call) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return bench::median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: command_times <data dir> <api port>\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto cert = core::files::read_file(dir + "/tls/server.crt");
  auto token = core::files::read_file(dir + "/tls/token");
  if (!cert || !token) {
    std::fprintf(stderr, "cannot read the hub's certificate or token\n");
    return 1;
  }
  const pellmoor::HubState state{dir, *token, "", *cert, std::string("https://localhost:") + argv[2]};
  const pellmoor::commands::HealthState health;
  std::size_t lines = 0, buckets = 0;
  const double stats = median_ms([&] {
    lines = pellmoor::commands::get_module_stats(state, health, core::unix_ms_now())->size();
  });
  const double metric = median_ms([&] {
    buckets = pellmoor::commands::get_metric_buckets(state, "tokens", 60, 24)->size();
  });
  std::printf("get_module_stats %.1f ms (%zu lines)\nget_metric_buckets %.1f ms (%zu buckets)\n", stats, lines, metric,
              buckets);
  return lines == 8 ? 0 : 1;
}
