// Single-row event inserts per second into the event store, without HTTP:
// the ceiling for the hub's ingestion rate. Usage: insert_ceiling <count>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/testing/temp_env.hpp"
#include "hub/server/db.hpp"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 20000;
  core::testing::TempDir dir;
  auto store = pellmoor::server::EventStore::open(dir.path());
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().chain().c_str());
    return 1;
  }
  pellmoor::server::HookEvent e{.source_app = "bench", .session_id = "s", .hook_event_type = "PostToolUse",
                                .payload = {{"tool", "Bash"}, {"ok", true}}};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!(*store)->insert(e)) {
      std::fprintf(stderr, "insert failed\n");
      return 1;
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", count / secs);
  return 0;
}
