// What the terminal audit costs a busy pane: 100 MB of coloured terminal
// output in 4096-byte reads (the size a pane's reader hands over) through
// the flusher's chunk processing, with the gathered output dropped at each
// 8192 bytes as when audit is off, next to merely copying the same reads
// into one buffer. Prints the two rates in MB/s on one line.

#include <chrono>
#include <cstdio>
#include <string>

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kTotal = 100u << 20;
constexpr std::size_t kRead = 4096;

std::string sample_output() {
  std::string text;
  for (int i = 0; text.size() < 1 << 20; ++i)
    text += "\x1b[32m-rw-r--r--\x1b[0m 1 me me " + std::to_string(4096 + i) + " Dec 16 12:00 \x1b[1;34mbuild_" +
            std::to_string(i) + ".log\x1b[0m\r\n";
  return text;
}

double mb_per_s(Clock::duration spent) {
  return static_cast<double>(kTotal) / (1 << 20) / std::chrono::duration<double>(spent).count();
}

}  // namespace

int main() {
  using namespace tessaly::terminal_audit;
  const std::string sample = sample_output();
  const auto reads = [&](auto&& each) {
    for (std::size_t done = 0; done < kTotal; done += kRead)
      each(std::string_view(sample).substr(done % (sample.size() - kRead), kRead));
  };

  std::string copied;
  auto start = Clock::now();
  reads([&](std::string_view bytes) {
    copied.append(bytes);
    if (copied.size() >= 8192) copied.clear();
  });
  const auto copy_time = Clock::now() - start;

  AuditBuffers buffers;
  start = Clock::now();
  reads([&](std::string_view bytes) {
    process_chunk_sync({"pane", std::string(bytes), 0, kOutput, false}, buffers);
    if (buffers.output["pane"].size() >= 8192) buffers.output.clear();
  });
  const auto audit_time = Clock::now() - start;
  std::printf("%.0f %.0f\n", mb_per_s(audit_time), mb_per_s(copy_time));
  return 0;
}
