// Protobuf trace bodies for the OTLP intake benchmark, and the rate at which
// the hub decodes them into rows without HTTP or storage.
// Usage: otlp_spans body <file>              writes one body of 100 spans
//        otlp_spans decode <file> <seconds>  prints spans decoded per second

#include <chrono>
#include <cstdio>
#include <string>

#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "hub/server/otlp.hpp"

namespace {

using namespace pellmoor::server::otlp;

constexpr int kSpansPerBody = 100;

// One resource with one scope holding all the spans, serialized to the bytes a client would post.
// Nothing in it depends on the clock or on chance, so each call builds the same content.
std::string body() {
  ExportTraceServiceRequest request;
  auto* entry = request.add_resource_spans();
  auto* service = entry->mutable_resource()->add_attributes();
  service->set_key("service.name");
  service->mutable_value()->set_string_value("bench");
  auto* scope = entry->add_scope_spans();
  for (int i = 0; i < kSpansPerBody; ++i) {
    auto* span = scope->add_spans();
    span->set_name("tool.call");
    // Starts are 1 ms apart and each span lasts 12 ms, so neighbours overlap; the last starts 99
    // ms after the first.
    span->set_start_time_unix_nano(1'700'000'000'000'000'000ULL + i * 1'000'000ULL);
    span->set_end_time_unix_nano(span->start_time_unix_nano() + 12'000'000);
    for (auto [key, value] : {std::pair{"session_id", "bench-session"}, std::pair{"tool", "Bash"}}) {
      auto* attr = span->add_attributes();
      attr->set_key(key);
      attr->mutable_value()->set_string_value(value);
    }
    // An integer attribute beside the two strings, so decoding meets both kinds of value; it runs
    // from 0 to 99 * 17 = 1683.
    auto* bytes = span->add_attributes();
    bytes->set_key("bytes");
    bytes->mutable_value()->set_int_value(i * 17);
  }
  return request.SerializeAsString();
}

// Decodes the same body again and again on one thread. The file is read before the clock starts,
// so disk time stays out of the rate.
int decode(const std::string& path, double seconds) {
  auto text = core::files::read_file(path);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().chain().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::size_t spans = 0;
  double elapsed = 0;
  // `seconds` must be above zero, so that at least one body is decoded and `elapsed` is set before
  // the division. The clock is read after each whole body, so the loop overruns a little; dividing
  // by the real time corrects that: 200000 spans in 2.001 s print 99950.
  while (elapsed < seconds) {
    auto rows = trace_rows_from_body(*text, Encoding::protobuf, core::SystemClock::instance());
    if (!rows) {
      std::fprintf(stderr, "%s\n", rows.error().chain().c_str());
      return 1;
    }
    spans += rows->size();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("%.0f\n", static_cast<double>(spans) / elapsed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "body" && argc == 3) {
    auto written = core::files::write_atomic(argv[2], body(), 0644);
    if (!written) std::fprintf(stderr, "%s\n", written.error().chain().c_str());
    return written ? 0 : 1;
  }
  if (mode == "decode" && argc == 4) return decode(argv[2], std::stod(argv[3]));
  std::fprintf(stderr, "usage: otlp_spans body <file> | otlp_spans decode <file> <seconds>\n");
  return 2;
}
