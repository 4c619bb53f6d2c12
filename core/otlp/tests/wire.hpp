#pragma once
// Hand-made protobuf encodings for tests: small inputs that show one fault
// each, including ones no well-behaved encoder would write.

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmoor::server::otlp::testing {

inline std::string varint(std::uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

inline std::string key(std::uint32_t field, std::uint32_t wire) {
  return varint((static_cast<std::uint64_t>(field) << 3) | wire);
}

// A length-delimited field: a string or an embedded message.
inline std::string ld(std::uint32_t field, std::string_view body) {
  return key(field, 2) + varint(body.size()) + std::string(body);
}

inline std::string fixed64(std::uint32_t field, std::uint64_t v) {
  std::string out = key(field, 1);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Wraps the fields of one span, metric or log record into its request:
// request > resource entry (1) > scope entry (2) > item (2).
inline std::string in_request(std::string_view item) { return ld(1, ld(2, ld(2, item))); }

}  // namespace pellmoor::server::otlp::testing
