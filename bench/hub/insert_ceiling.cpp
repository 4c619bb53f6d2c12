// Event inserts per second into the event store, without HTTP: the ceiling
// for the hub's ingestion rate. Each poster waits for the commit holding its
// row, as a request does, so one poster measures a commit per row and many
// measure the writer's groups. Usage: insert_ceiling <count> [posters]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/temp_env.hpp"
#include "hub/server/db.hpp"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 20000;
  const int posters = argc > 2 ? std::max(std::stoi(argv[2]), 1) : 1;
  core::testing::TempDir dir;
  auto store = pellmoor::server::EventStore::open(dir.path());
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().chain().c_str());
    return 1;
  }
  const pellmoor::server::HookEvent e{.source_app = "bench", .session_id = "s", .hook_event_type = "PostToolUse",
                                      .payload = {{"tool", "Bash"}, {"ok", true}}};
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&] {
      while (next.fetch_add(1) < count) {
        if (!(*store)->insert(e)) failed = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "insert failed\n");
    return 1;
  }
  std::printf("%.0f\n", count / secs);
  return 0;
}
