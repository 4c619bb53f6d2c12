// OTLP/JSON bodies of all three export requests. Beyond not crashing: a body
// the JSON reader takes gives records that our protobuf decoder takes back
// from their encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/otlp/decode.hpp"
#include "core/otlp/json_read.hpp"

namespace {

using namespace pellmoor::server::otlp;

template <class Request>
void check(std::string_view body, core::Result<Request> (*from_json)(std::string_view),
           core::Result<Request> (*from_proto)(std::string_view)) {
  auto read = from_json(body);
  if (read && !from_proto(read->SerializeAsString())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  check(body, parse_otlp_json, parse_otlp_proto);
  check(body, parse_metrics_json, parse_metrics_proto);
  check(body, parse_logs_json, parse_logs_proto);
  return 0;
}
