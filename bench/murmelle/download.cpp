// One model download as the application makes it (murmelle's own client,
// streamed to the models directory, a progress event per chunk), timed,
// with the growth of the process's resident memory across it.
//
//   murmelle_download MODEL   (MURMELLE_MODELS_URL and XDG_DATA_HOME set by the caller)
//
// Prints "download <seconds> <bytes> <rss growth in KiB> <progress events>".

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/shell/events.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/model_download.hpp"

namespace {

// Counts instead of keeping: a recording emitter would itself grow with
// every event.
class CountingEmitter final : public core::shell::EventEmitter {
 public:
  void emit(std::string_view event, const core::json::OrderedJson& payload) override {
    if (event == "model-download-progress" && payload.contains("percent")) ++progress;
  }
  void emit_to(std::string_view, std::string_view, const core::json::OrderedJson&) override {}
  std::atomic<long> progress{0};
};

long resident_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODEL\n", argv[0]);
    return 2;
  }
  const std::string model = argv[1];
  CountingEmitter events;
  const long before = resident_kib("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  auto done = murmelle::models::downloader::download_model(events, model);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = resident_kib("VmHWM:");
  if (!done) {
    std::fprintf(stderr, "download failed: %s\n", done.error().message().c_str());
    return 1;
  }
  auto path = murmelle::models::downloader::model_path(model);
  std::uintmax_t bytes = path ? std::filesystem::file_size(*path) : 0;
  std::printf("download %.3f %ju %ld %ld\n", seconds, bytes, peak - before, events.progress.load());
  return 0;
}
