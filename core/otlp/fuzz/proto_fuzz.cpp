// Protobuf bodies of all three export requests. Beyond not crashing: whatever
// our own walk lets through, libprotobuf must decode too, and a request we
// accept must decode again from its own encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/otlp/decode.hpp"
#include "core/otlp/wire_check.hpp"

namespace {

using namespace pellmoor::server::otlp;

template <class Request>
void check(std::string_view body, core::Result<Request> (*parse)(std::string_view)) {
  bool walk_ok = !wire_fault(*Request::descriptor(), body).has_value();
  Request alone;
  if (walk_ok && !alone.ParseFromArray(body.data(), static_cast<int>(body.size()))) std::abort();
  auto decoded = parse(body);
  if (decoded.has_value() != walk_ok) std::abort();
  if (decoded && !parse(decoded->SerializeAsString())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  check(body, parse_otlp_proto);
  check(body, parse_metrics_proto);
  check(body, parse_logs_proto);
  return 0;
}
