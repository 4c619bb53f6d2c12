#pragma once
// One YAML document as a tree that keeps what the strict blueprint reader
// needs and yaml-cpp's own nodes lose: the written text of a null ("~",
// "null" or nothing at all), whether a scalar was quoted, every entry of a
// mapping (a key written twice included), and where each value starts.
// An alias shares the anchored value instead of copying it, so a text of
// nested aliases costs no more memory than it has characters.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::blueprint {

struct YamlValue;
using YamlRef = std::shared_ptr<const YamlValue>;

struct YamlValue {
  enum class Kind { null, scalar, sequence, mapping };
  Kind kind = Kind::null;
  // A scalar's text; for a null, its written form ("" when nothing was written).
  std::string text;
  // A plain scalar without a tag: the only form a number may take.
  bool plain = false;
  // 1-based, for the texts that point the user at a fault.
  int line = 0;
  int column = 0;
  std::vector<YamlRef> items;                        // a sequence's
  std::vector<std::pair<YamlRef, YamlRef>> entries;  // a mapping's, in written order
};

// The text's single document, or the reader's description of why there is
// not exactly one: a syntax fault with its position, no document at all,
// more than one.
std::expected<YamlRef, std::string> load_yaml_document(std::string_view text);

// " at line L, column C" of a value.
std::string position_of(const YamlValue& value);

}  // namespace tessaly::blueprint
