/*
 * Walks a protobuf body once, front to back, checking the encoding against a descriptor without
 * building a message. For each key, the walk either checks the value of a kept field, descending
 * into embedded messages, or skips the field. One cursor is shared by all steps, while the limit
 * of the current run is passed down as `end`. The first fault records its reason and returns
 * false; callers add their frames on the way out, and wire_fault joins these into a path.
 */
#include "core/otlp/wire_check.hpp"

#include <cstdint>
#include <vector>

namespace pellmoor::server::otlp {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

// The wire type that a field's key must carry. The default covers the integer, boolean and enum
// types, which are all varints.
std::uint32_t wire_type_of(const FieldDescriptor& field) {
  switch (field.type()) {
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_DOUBLE: return kFixed64;
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
    case FieldDescriptor::TYPE_FLOAT: return kFixed32;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return kLengthDelimited;
    case FieldDescriptor::TYPE_GROUP: return kStartGroup;
    default: return kVarint;
  }
}

struct Fault {
  std::string reason;
  std::vector<std::string> frames;  // innermost first
};

class Walker {
 public:
  // Keeps pointers into `bytes`, not a copy, so the buffer must outlive the walk.
  explicit Walker(std::string_view bytes)
      : pos_(reinterpret_cast<const std::uint8_t*>(bytes.data())), end_(pos_ + bytes.size()) {}

  bool request(const Descriptor& type) { return message(type, end_, kRecursionBudget); }

  // Moves the fault out, so it is meant to be called once, after request() has returned false.
  Fault take_fault() { return std::move(fault_); }

 private:
  // The fields of `type` up to `end`.
  bool message(const Descriptor& type, const std::uint8_t* end, int budget) {
    // Reads are checked against `end` before the cursor moves, so the loop stops exactly on it. An
    // empty run is a valid message without fields.
    while (pos_ < end) {
      std::uint32_t number = 0;
      std::uint32_t wire = 0;
      if (!key(end, number, wire)) return frame(type.name());
      // A message is entered through its length, not a start-group key, so an end-group key here
      // closes nothing.
      if (wire == kEndGroup) {
        fail("unexpected end group");
        return frame(type.name());
      }
      // The cast cannot overflow: a key has at most 32 bits and three of them are the wire type.
      const FieldDescriptor* field = type.FindFieldByNumber(static_cast<int>(number));
      // Bytes fields are opaque placeholders for kinds the hub does not keep;
      // like any other skipped field, a wrong wire type there is not a fault.
      bool kept = field != nullptr && field->type() != FieldDescriptor::TYPE_BYTES;
      if (!kept) {
        if (!skip(number, wire, end, budget)) return frame(type.name());
        continue;
      }
      // Must come before value(), which reads by the declared type and not by the key. A string
      // field sent as a varint gives "invalid wire type: 0 (expected 2)".
      if (wire != wire_type_of(*field)) {
        fail("invalid wire type: " + std::to_string(wire) + " (expected " + std::to_string(wire_type_of(*field)) + ")");
        return frame(type.name() + "." + field->name());
      }
      if (!value(*field, end, budget)) return frame(type.name() + "." + field->name());
    }
    return true;
  }

  bool fail(std::string reason) {
    fault_.reason = std::move(reason);
    return false;
  }
  // Adds one frame while a fault unwinds; always false.
  bool frame(std::string name) {
    fault_.frames.push_back(std::move(name));
    return false;
  }

  bool varint(const std::uint8_t* end, std::uint64_t& out) {
    out = 0;
    // Ten groups of seven bits cover 64 bits, lowest group first. The bytes AC 02 give 0x2C + (2
    // << 7) = 300.
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= end) return fail("invalid varint");
      std::uint8_t b = *pos_++;
      out |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return true;
    }
    return fail("invalid varint");
  }

  // Keys and length prefixes are 32-bit varints to libprotobuf, which refuses
  // one written in more than five bytes, whatever its value.
  bool fits_varint32(const std::uint8_t* start) { return pos_ - start <= 5 || fail("invalid varint"); }

  bool key(const std::uint8_t* end, std::uint32_t& number, std::uint32_t& wire) {
    const std::uint8_t* start = pos_;
    std::uint64_t k = 0;
    if (!varint(end, k)) return false;
    // Tested before the narrowing casts below, which would drop the high bits. A valid key of 0x12
    // splits into wire type 2 and field number 2.
    if (k > 0xFFFFFFFFu) return fail("invalid key value: " + std::to_string(k));
    if (!fits_varint32(start)) return false;
    wire = static_cast<std::uint32_t>(k & 7);
    number = static_cast<std::uint32_t>(k >> 3);
    if (wire > kFixed32) return fail("invalid wire type value: " + std::to_string(wire));
    if (number == 0) return fail("invalid tag value: 0");
    return true;
  }

  // Compares the count with the bytes left instead of forming pos_ + n first, which could point
  // past the buffer.
  bool advance(const std::uint8_t* end, std::uint64_t n) {
    if (static_cast<std::uint64_t>(end - pos_) < n) return fail("buffer underflow");
    pos_ += n;
    return true;
  }

  // A length prefix and the end of the run it announces.
  bool run(const std::uint8_t* end, const std::uint8_t*& run_end) {
    const std::uint8_t* start = pos_;
    std::uint64_t len = 0;
    if (!varint(end, len) || !fits_varint32(start)) return false;
    if (static_cast<std::uint64_t>(end - pos_) < len) return fail("buffer underflow");
    run_end = pos_ + len;
    return true;
  }

  bool value(const FieldDescriptor& field, const std::uint8_t* end, int budget) {
    switch (wire_type_of(field)) {
      case kVarint: {
        std::uint64_t ignored = 0;
        return varint(end, ignored);
      }
      case kFixed64: return advance(end, 8);
      default: break;
    }
    const std::uint8_t* run_end = nullptr;
    if (!run(end, run_end)) return false;
    if (field.type() == FieldDescriptor::TYPE_STRING) {
      std::string_view text(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(run_end - pos_));
      if (!valid_utf8(text)) return fail("invalid UTF-8 string");
      pos_ = run_end;
      return true;
    }
    // The request starts with 100 levels and each embedded message passes on one less, so 100
    // levels below the request are accepted and the next is refused.
    if (budget == 0) return fail("recursion limit reached");
    // The nested walk is bounded by its own run, so an inner field cannot read into the bytes of
    // its parent.
    return message(*field.message_type(), run_end, budget - 1);
  }

  bool skip(std::uint32_t number, std::uint32_t wire, const std::uint8_t* end, int budget) {
    switch (wire) {
      case kVarint: {
        std::uint64_t ignored = 0;
        return varint(end, ignored);
      }
      case kFixed64: return advance(end, 8);
      case kFixed32: return advance(end, 4);
      case kLengthDelimited: {
        const std::uint8_t* run_end = nullptr;
        if (!run(end, run_end)) return false;
        pos_ = run_end;
        return true;
      }
      // Only a start group arrives here: key() refuses types above 5, and both callers handle an
      // end group themselves.
      default: return group(number, end, budget);
    }
  }

  // The nested fields of a skipped group, up to its own end-group key.
  bool group(std::uint32_t number, const std::uint8_t* end, int budget) {
    if (budget == 0) return fail("recursion limit reached");
    for (;;) {
      // A group has no length prefix, so running out of bytes before its end key is a fault.
      if (pos_ >= end) return fail("buffer underflow");
      std::uint32_t inner = 0;
      std::uint32_t wire = 0;
      if (!key(end, inner, wire)) return false;
      if (wire == kEndGroup) {
        // Groups must close in the order they opened, matched by field number.
        if (inner != number) return fail("unexpected end group");
        return true;
      }
      if (!skip(inner, wire, end, budget - 1)) return false;
    }
  }

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  Fault fault_;
};

}  // namespace

std::optional<std::string> wire_fault(const Descriptor& type, std::string_view bytes) {
  Walker walker(bytes);
  if (walker.request(type)) return std::nullopt;
  Fault fault = walker.take_fault();
  std::string text;
  // Frames were added from the innermost outwards, so reading them backwards puts the request
  // first.
  for (auto it = fault.frames.rbegin(); it != fault.frames.rend(); ++it) {
    if (!text.empty()) text += " > ";
    text += *it;
  }
  return text + ": " + fault.reason;
}

}  // namespace pellmoor::server::otlp
