#include "core/otlp/decode.hpp"

#include <limits>
#include <string>

#include "core/otlp/wire_check.hpp"

namespace pellmoor::server::otlp {
namespace {

template <class Request>
core::Result<Request> decode(std::string_view body) {
  const auto& type = *Request::descriptor();
  if (auto fault = wire_fault(type, body)) return core::fail(*fault);
  Request request;
  // After the walk above libprotobuf has nothing left to refuse; should it
  // still disagree, the body is refused rather than half-read.
  if (body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !request.ParseFromArray(body.data(), static_cast<int>(body.size()))) {
    return core::fail(type.name() + ": refused by the protobuf runtime");
  }
  // The skipped fields have no reader; do not carry them along.
  request.DiscardUnknownFields();
  return request;
}

}  // namespace

core::Result<ExportTraceServiceRequest> parse_otlp_proto(std::string_view body) {
  return decode<ExportTraceServiceRequest>(body);
}
core::Result<ExportMetricsServiceRequest> parse_metrics_proto(std::string_view body) {
  return decode<ExportMetricsServiceRequest>(body);
}
core::Result<ExportLogsServiceRequest> parse_logs_proto(std::string_view body) {
  return decode<ExportLogsServiceRequest>(body);
}

}  // namespace pellmoor::server::otlp
