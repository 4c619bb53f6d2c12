#pragma once
// The hub's own check of a protobuf body before libprotobuf decodes it.
//
// libprotobuf is lenient where the intake must refuse: it files a known field
// sent with the wrong wire type among the unknown fields, and it wraps a key
// longer than 32 bits. This walk applies the intake's rules to every byte,
// using the message's descriptor for the fields it keeps, and names the first
// fault with the path of records and fields that leads to it.

#include <optional>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>

#include "core/base/utf8.hpp"

namespace pellmoor::server::otlp {

// Nesting budget of a request: each embedded message or skipped group takes one level.
inline constexpr int kRecursionBudget = 100;

// Nothing when `bytes` is a sound encoding of `type`; else a description such
// as "ExportTraceServiceRequest.resource_spans > ResourceSpans.scope_spans >
// ScopeSpans.spans > Span.name: invalid UTF-8 string".
std::optional<std::string> wire_fault(const google::protobuf::Descriptor& type, std::string_view bytes);

using core::valid_utf8;

}  // namespace pellmoor::server::otlp
