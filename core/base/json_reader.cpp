/*
 * Turns JSON text into a tree of nodes that remember their positions, and turns such a tree into
 * plain values, pretty text or the checked slots of a record. parse_strict runs one Parser over
 * the text; read_values then matches the tree's members or items to a record's rules and passes
 * each to convert, which words a fault with the node's position. read_form_values fills the same
 * kind of slots from decoded text pairs, so RecordSchema can build a record from either source.
 * Both readers and to_json share integer_value for integer conversion and range.
 */
#include "core/base/json_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

namespace core::json {
namespace {

// Bounds the recursion of value, array and object, and so the stack a hostile or broken text can
// use. The root is read at depth 0, so 128 nested arrays are read and the bracket of the 129th is
// refused. The recursive walks over a parsed tree, to_json and write_pretty, go no deeper for the
// same reason.
constexpr int kMaxDepth = 128;

// Recursive-descent parser over the whole text. Positions follow the last
// byte consumed, so an error names the line and column of the byte at fault.
// Each value is read into the node that holds it (an item or a member made in
// place), never built apart and moved there.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Node> document() {
    skip_ws();
    Node root;
    if (auto v = value(root, 0); !v) return std::unexpected(std::move(v.error()));
    skip_ws();
    if (pos_ < text_.size()) {
      // Taking the byte first moves the position onto it, so `{} x` is reported at column 4, where
      // the x stands. The other errors about an unexpected byte do the same; those about the end
      // of the text take nothing and name the last byte read.
      take();
      return error("trailing characters");
    }
    return root;
  }

 private:
  std::unexpected<Error> error(std::string_view what) const {
    return fail(std::string(what) + " at line " + std::to_string(line_) + " column " + std::to_string(column_));
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // Requires that the end has not been reached. Columns count bytes, not characters: a two-byte
  // letter moves the column by two. After a line break the position is column 0 of the next line,
  // so the first byte there is column 1.
  char take() {
    char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }
  // Takes a byte known not to be a line break.
  void step() {
    // Without the line-break test of take(), a line break passed here would leave line_ behind;
    // string() uses it for the two quotes.
    ++pos_;
    ++column_;
  }
  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) take();
  }
  // Marks where `n` ends: it has been read.
  Status mark(Node& n) const {
    // Must be called right after the value's last byte is taken and before white space is skipped.
    // In `{"a":1}` the number is marked at column 6 and the object at column 7.
    n.line = line_;
    n.column = column_;
    return {};
  }

  // Reads the value at pos_ into `n`, a node as default-built.
  Status value(Node& n, int depth) {
    if (at_end()) return error("EOF while parsing a value");
    // The first byte alone decides the kind, so nothing is ever read twice. Callers skip white
    // space before coming here.
    switch (peek()) {
      case '{': return object(n, depth);
      case '[': return array(n, depth);
      case '"': {
        n.kind = Node::Kind::string;
        if (auto s = string(n.text); !s) return s;
        return mark(n);
      }
      case 't': return literal(n, "true", Node::Kind::boolean, true);
      case 'f': return literal(n, "false", Node::Kind::boolean, false);
      case 'n': return literal(n, "null", Node::Kind::null, false);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(n);
        take();
        return error("expected value");
    }
  }

  Status literal(Node& n, std::string_view word, Node::Kind kind, bool b) {
    // Compares byte by byte, so `trux` fails at column 4. It does not look past the word: in
    // `truex` the literal is read, and the x is refused by whoever reads on, as a trailing
    // character or a missing comma.
    for (char expected : word) {
      if (at_end()) return error("EOF while parsing a value");
      if (take() != expected) return error("expected ident");
    }
    n.kind = kind;
    n.boolean = b;
    return mark(n);
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // An integer of fewer digits than this is below the largest double, so it
  // is in range without converting it.
  static constexpr size_t kDigitsAlwaysInRange = std::numeric_limits<double>::max_exponent10;

  Status number(Node& n) {
    // The grammar is checked by hand because strtod alone accepts more than JSON does, such as
    // hexadecimal, `inf` or a leading plus. Each part needs at least one digit: `-`, `1.` and
    // `1e+` all fail.
    size_t start = pos_;
    if (peek() == '-') take();
    if (at_end()) return error("EOF while parsing a value");
    if (!digit(peek())) {
      take();
      return error("invalid number");
    }
    // A leading zero must stand alone before a fraction or exponent: `0`, `0.5` and `0e1` pass,
    // while `01` fails at its second digit.
    if (take() == '0') {
      if (!at_end() && digit(peek())) {
        take();
        return error("invalid number");
      }
    } else {
      while (!at_end() && digit(peek())) take();
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      integer = false;
      take();
      if (at_end()) return error("EOF while parsing a value");
      if (!digit(peek())) {
        take();
        return error("invalid number");
      }
      while (!at_end() && digit(peek())) take();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      take();
      if (!at_end() && (peek() == '+' || peek() == '-')) take();
      if (at_end()) return error("EOF while parsing a value");
      if (!digit(peek())) {
        take();
        return error("invalid number");
      }
      while (!at_end() && digit(peek())) take();
    }
    n.kind = Node::Kind::number;
    // Keeps the literal exactly as written, sign included; the conversion waits until the wanted
    // type is known, so a large integer loses no digits here.
    n.text.assign(text_.data() + start, pos_ - start);
    // Integers beyond 64 bits and fractions are held as doubles; one that
    // overflows a double has no value to hold.
    const size_t digits = n.text.size() - (n.text[0] == '-' ? 1 : 0);
    // max_exponent10 is 308 for the usual 64-bit double, so an integer of up to 307 digits skips
    // strtod. `1e400` becomes infinity and is refused; `1e-400` shrinks towards zero, which is
    // finite, and passes.
    if (!(integer && digits < kDigitsAlwaysInRange) && !std::isfinite(std::strtod(n.text.c_str(), nullptr)))
      return error("number out of range");
    return mark(n);
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    // The code point's size picks one to four bytes. U+00E9 takes two: 0xC0 | 3 gives C3 and 0x80
    // | 0x29 gives A9. The caller has ruled out lone surrogates, and a joined pair is at most
    // U+10FFFF, so four bytes are enough.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  Result<uint32_t> hex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return error("EOF while parsing a string");
      char c = take();
      v <<= 4;
      if (digit(c)) v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return error("invalid escape");
    }
    return v;
  }

  // Length of the valid UTF-8 sequence starting at pos_, or 0.
  size_t utf8_length() const {
    // The cast matters where char is signed: a byte from 0x80 up would turn negative and fail the
    // comparisons below.
    auto b = [&](size_t i) { return static_cast<unsigned char>(text_[pos_ + i]); };
    // Checks the bound before it looks at the byte, so a sequence cut off by the end of the text
    // counts as invalid instead of being read past the end. Later bytes are read through b() only
    // after cont() has accepted them.
    auto cont = [&](size_t i) { return pos_ + i < text_.size() && (b(i) & 0xC0) == 0x80; };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    // The lead bytes C0 and C1 are left out, since they could only encode ASCII in two bytes, an
    // overlong form.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
      if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      // After F0 a second byte below 90 would be an overlong form; after F4 one from 90 up would
      // exceed U+10FFFF.
      if (c == 0xF0 && b(1) < 0x90) return 0;
      if (c == 0xF4 && b(1) >= 0x90) return 0;
      return 4;
    }
    return 0;
  }

  // Bytes that stand for themselves in a string: printable ASCII but the
  // quote and the backslash.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    // Byte 0x7F counts as plain as well, since JSON demands escapes only below 0x20. Bytes from
    // 0x80 stay false, which sends them through the UTF-8 check.
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();

  // Appends the string's value to `out`.
  Status string(std::string& out) {
    step();  // opening quote
    for (;;) {
      // A run of plain bytes goes over in one step (no line break among them).
      size_t end = pos_;
      while (end < text_.size() && kPlain[static_cast<unsigned char>(text_[end])]) ++end;
      if (end > pos_) {
        // The run is appended at once and the position is moved by hand. This is right only
        // because kPlain holds no line break, so line_ cannot change.
        out.append(text_.data() + pos_, end - pos_);
        column_ += static_cast<int>(end - pos_);
        pos_ = end;
      }
      if (at_end()) return error("EOF while parsing a string");
      char c = peek();
      if (c == '"') {
        step();
        return {};
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        // A raw line break inside a string lands here too; taking it first means the error names
        // column 0 of the following line.
        take();
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        // Only bytes from 0x80 up get this far, as plain ASCII, the quote, the backslash and
        // control characters are dealt with above. The sequence is copied unchanged once it proves
        // valid.
        size_t n = utf8_length();
        if (n == 0) {
          take();
          return error("invalid unicode code point");
        }
        for (size_t i = 0; i < n; ++i) out += take();
        continue;
      }
      take();
      if (at_end()) return error("EOF while parsing a string");
      switch (take()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::unexpected(cp.error());
          uint32_t v = *cp;
          // A low half (DC00 to DFFF) is valid only directly after a high half, and the branch
          // below consumes it together with that half, so one met here has no partner.
          if (v >= 0xDC00 && v <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (v >= 0xD800 && v <= 0xDBFF) {
            if (at_end()) return error("EOF while parsing a string");
            if (peek() != '\\') return error("unexpected end of hex escape");
            take();
            if (at_end()) return error("EOF while parsing a string");
            if (take() != 'u') return error("unexpected end of hex escape");
            auto low = hex4();
            if (!low) return std::unexpected(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) return error("lone leading surrogate in hex escape");
            v = 0x10000 + ((v - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, v);
          break;
        }
        default: return error("invalid escape");
      }
    }
  }

  Status array(Node& n, int depth) {
    // Tested before anything is read into the node, with the bracket taken so that the error
    // points at it. object() has the same test, so mixed nesting counts towards one limit.
    if (depth >= kMaxDepth) {
      take();
      return error("recursion limit exceeded");
    }
    take();
    n.kind = Node::Kind::array;
    skip_ws();
    // The empty array is settled here, so a `]` met at the start of a loop round can only follow a
    // comma, and `[1,]` is reported as a trailing comma.
    if (!at_end() && peek() == ']') {
      take();
      return mark(n);
    }
    for (;;) {
      skip_ws();
      if (at_end()) return error("EOF while parsing a list");
      if (peek() == ']') {
        take();
        return error("trailing comma");
      }
      // Read in place: nothing adds to n.items while its last item is read.
      if (auto item = value(n.items.emplace_back(), depth + 1); !item) return item;
      skip_ws();
      if (at_end()) return error("EOF while parsing a list");
      char c = take();
      if (c == ']') return mark(n);
      if (c != ',') return error("expected `,` or `]`");
    }
  }

  Status object(Node& n, int depth) {
    if (depth >= kMaxDepth) {
      take();
      return error("recursion limit exceeded");
    }
    take();
    n.kind = Node::Kind::object;
    skip_ws();
    if (!at_end() && peek() == '}') {
      take();
      return mark(n);
    }
    n.members.reserve(4);  // room for a usual object's keys: growing one key at a time moved every member
    for (;;) {
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() == '}') {
        take();
        return error("trailing comma");
      }
      if (peek() != '"') {
        take();
        return error("key must be a string");
      }
      // Key and value read in place, as an array's items are.
      auto& [key, item] = n.members.emplace_back();
      // A repeated key is not refused here: each occurrence gets a member of its own. What it
      // means is decided later: read_values fails on a repeated known key, while member and
      // to_json take the last.
      if (auto k = string(key); !k) return k;
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      // Consumes the byte before judging it, so for `{"a" 1}` the error names column 6, where the
      // 1 stands.
      if (take() != ':') return error("expected `:`");
      skip_ws();
      if (auto v = value(item, depth + 1); !v) return v;
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      char c = take();
      if (c == '}') return mark(n);
      if (c != ',') return error("expected `,` or `}`");
    }
  }

  // A view, so the text must outlive the parser. The three position fields below move together;
  // changing pos_ alone would make later messages name the wrong place.
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 0;
};

std::string at(const Node& n) {
  return " at line " + std::to_string(n.line) + " column " + std::to_string(n.column);
}

// Goes by how the number is written, not by its value: `1.0` and `1e2` count as floating point
// even though they are whole.
bool is_integer_literal(const std::string& lit) { return lit.find_first_of(".eE") == std::string::npos; }

std::string expected_name(Type t) {
  switch (t) {
    case Type::text: return "a string";
    case Type::boolean: return "a boolean";
    case Type::i64: return "i64";
    case Type::i32: return "i32";
    case Type::u64: return "u64";
    case Type::u32: return "u32";
    case Type::u16: return "u16";
    case Type::u8: return "u8";
    case Type::f64: return "f64";
    case Type::any: return "any value";
  }
  return "a value";
}

struct Range {
  bool is_signed;
  long double min;
  long double max;
};

// Meant for integer types, which is all the callers pass; the default branch is therefore u8, 0 to
// 255.
Range range_of(Type t) {
  switch (t) {
    case Type::i64: return {true, static_cast<long double>(std::numeric_limits<int64_t>::min()),
                            static_cast<long double>(std::numeric_limits<int64_t>::max())};
    case Type::i32: return {true, static_cast<long double>(std::numeric_limits<int32_t>::min()),
                            static_cast<long double>(std::numeric_limits<int32_t>::max())};
    case Type::u64: return {false, 0, static_cast<long double>(std::numeric_limits<uint64_t>::max())};
    case Type::u32: return {false, 0, static_cast<long double>(std::numeric_limits<uint32_t>::max())};
    case Type::u16: return {false, 0, 65535};
    default: return {false, 0, 255};
  }
}

bool is_int_type(Type t) {
  return t == Type::i64 || t == Type::i32 || t == Type::u64 || t == Type::u32 || t == Type::u16 || t == Type::u8;
}

// An integer literal converted to `t`'s Json, or nullopt when out of range.
std::optional<Json> integer_value(std::string_view lit, Type t) {
  // The sign decides how the literal is parsed: negatives as int64_t, the rest as uint64_t, so
  // that the upper half of u64 can be held. For u8, `300` exceeds the maximum and `-1` is refused
  // because the type is unsigned; so is `-0`.
  Range r = range_of(t);
  if (lit.starts_with('-')) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
    // from_chars stops quietly at the first byte it cannot use, so the end pointer must be
    // compared as well, or a literal with a tail would pass as its leading digits.
    if (ec != std::errc() || p != lit.data() + lit.size() || !r.is_signed || v < r.min) return std::nullopt;
    return Json(v);
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
  if (ec != std::errc() || p != lit.data() + lit.size() || static_cast<long double>(v) > r.max) return std::nullopt;
  // The cast cannot overflow, since v was just compared with the signed maximum. It stores the
  // value as a signed JSON integer, as the negative branch does.
  if (r.is_signed) return Json(static_cast<int64_t>(v));
  return Json(v);
}

// Checks one present value against its field; the message lacks the key
// prefix, and the position too when `located` is false.
Result<std::optional<Json>> convert(const Node& n, const FieldRule& f, bool located = true) {
  // Null is handled before the types. An optional key yields no value, so its member stays as
  // built; a required or defaulted `any` key yields a JSON null; any other key falls through to a
  // type error such as "invalid type: null, expected a string".
  if (n.kind == Node::Kind::null) {
    if (f.type == Type::any) return f.presence == Presence::optional ? std::nullopt : std::optional<Json>(nullptr);
    if (f.presence == Presence::optional) return std::optional<Json>{};
  }
  auto invalid_type = [&] {
    return fail("invalid type: " + describe(n) + ", expected " + expected_name(f.type) + (located ? at(n) : ""));
  };
  switch (f.type) {
    case Type::any: return std::optional<Json>(to_json(n));
    case Type::text:
      if (n.kind != Node::Kind::string) return invalid_type();
      return std::optional<Json>(n.text);
    case Type::boolean:
      if (n.kind != Node::Kind::boolean) return invalid_type();
      return std::optional<Json>(n.boolean);
    case Type::f64:
      if (n.kind != Node::Kind::number) return invalid_type();
      // An integer literal is welcome here: `1` reads as 1.0. The reverse does not hold, as an
      // integer field refuses `1.0` below.
      return std::optional<Json>(to_json(n).get<double>());
    default: break;
  }
  // Two different faults follow. For a u8 field `2.5` is an invalid type, while `300` is the right
  // type with an invalid value.
  if (n.kind != Node::Kind::number || !is_integer_literal(n.text)) return invalid_type();
  auto v = integer_value(n.text, f.type);
  if (!v)
    return fail("invalid value: integer `" + n.text + "`, expected " + expected_name(f.type) + (located ? at(n) : ""));
  return std::optional<Json>(std::move(*v));
}

std::string elements(const RecordRules& rules) {
  return rules.fields.size() == 1 ? "1 element" : std::to_string(rules.fields.size()) + " elements";
}

// Whether a default value is of the field's type, as a read value would be.
bool fits(const Json& v, Type t) {
  // Compares the kind only: an integer default is not measured against the range of the field's
  // type, so keeping it in range is up to whoever writes the table.
  switch (t) {
    case Type::any: return true;
    case Type::text: return v.is_string();
    case Type::boolean: return v.is_boolean();
    case Type::f64: return v.is_number();
    default: return v.is_number_integer();
  }
}

void write_pretty(const Node& n, std::size_t depth, std::string& out) {
  // `level` is the depth of the line about to start, two spaces each. A container puts its
  // contents at depth + 1 and its closing bracket back at depth, and it expects its caller to have
  // placed its opening.
  auto new_line = [&out](std::size_t level) {
    out += '\n';
    out.append(2 * level, ' ');
  };
  switch (n.kind) {
    case Node::Kind::null: out += "null"; return;
    case Node::Kind::boolean: out += n.boolean ? "true" : "false"; return;
    case Node::Kind::string: out += compact_string(n.text); return;
    // Goes through to_json so that the number is formatted by the JSON writer instead of being
    // copied as it was written.
    case Node::Kind::number: out += compact(to_json(n)); return;
    case Node::Kind::array:
      if (n.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (i > 0) out += ',';
        new_line(depth + 1);
        write_pretty(n.items[i], depth + 1, out);
      }
      new_line(depth);
      out += ']';
      return;
    case Node::Kind::object: {
      if (n.members.empty()) {
        out += "{}";
        return;
      }
      using Member = std::pair<std::string, Node>;
      bool first = true;
      auto write_member = [&](const Member& m) {
        if (!first) out += ',';
        first = false;
        new_line(depth + 1);
        out += compact_string(m.first);
        out += ": ";
        write_pretty(m.second, depth + 1, out);
      };
      // In the order a plain object keeps its keys, often the order written.
      auto before = [](const Member& a, const Member& b) { return a.first < b.first; };
      out += '{';
      // Looks for a neighbouring pair that is not strictly ascending, which catches equal keys as
      // well as disorder. When there is none, the members are already sorted and unique and can be
      // written without building the pointer list.
      if (std::adjacent_find(n.members.begin(), n.members.end(), std::not_fn(before)) == n.members.end()) {
        for (const auto& m : n.members) write_member(m);
      } else {
        // Sorted by key and then by place (they lie in one vector), repeated
        // keys stay in the order read: the last of each run is kept.
        std::vector<const Member*> order;
        order.reserve(n.members.size());
        for (const auto& m : n.members) order.push_back(&m);
        std::sort(order.begin(), order.end(),
                  [&](const Member* a, const Member* b) { return before(*a, *b) || (a->first == b->first && a < b); });
        // For the keys b, a, b the order is a, first b, second b. The first b is skipped because
        // its successor has the same key, so the later value is written.
        for (std::size_t i = 0; i < order.size(); ++i)
          if (i + 1 == order.size() || order[i + 1]->first != order[i]->first) write_member(*order[i]);
      }
      new_line(depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

// The text goes into the message as it is: a string is quoted but not escaped, and a number keeps
// its written form, so `1.50` is shown with its zero.
std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::null: return "null";
    case Node::Kind::boolean: return std::string("boolean `") + (n.boolean ? "true" : "false") + "`";
    case Node::Kind::number:
      return (is_integer_literal(n.text) ? "integer `" : "floating point `") + n.text + "`";
    case Node::Kind::string: return "string \"" + n.text + "\"";
    case Node::Kind::array: return "sequence";
    case Node::Kind::object: return "map";
  }
  return "value";
}

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// Nodes own copies of their strings and literals, so the result may outlive `text`.
Result<Node> parse_strict(std::string_view text) { return Parser(text).document(); }

std::string pretty(const Node& node) {
  std::string out;
  out.reserve(64);  // room for a small value's text
  write_pretty(node, 0, out);
  return out;
}

const Node* member(const Node& object, std::string_view key) {
  // The loop runs to the end instead of stopping at the first match; that is what makes the last
  // of repeated keys win. The pointer refers into the node's own vector and stays good only while
  // that vector is not changed.
  const Node* found = nullptr;
  if (object.kind == Node::Kind::object)
    for (const auto& [k, v] : object.members)
      if (k == key) found = &v;
  return found;
}

Node* member(Node& object, std::string_view key) {
  // as_const picks the const overload; without it this function would call itself without end.
  // Casting the const away is allowed because the object came in as non-const.
  return const_cast<Node*>(member(std::as_const(object), key));
}

Json to_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null: return nullptr;
    case Node::Kind::boolean: return node.boolean;
    case Node::Kind::string: return node.text;
    case Node::Kind::number: {
      // Integers keep their exact value when they fit 64 bits; the rest are doubles.
      if (is_integer_literal(node.text)) {
        // The sign chooses the type with the wider reach, so 18446744073709551615 stays exact as
        // u64. One more no longer fits, and the line below reads it as a double.
        if (auto v = integer_value(node.text, node.text.starts_with('-') ? Type::i64 : Type::u64)) return *v;
      }
      // Called with exceptions turned off. For a parsed node the literal has already passed the
      // grammar and overflow checks in number().
      return Json::parse(node.text, nullptr, false);
    }
    case Node::Kind::array: {
      Json a = Json::array();
      for (const auto& item : node.items) a.push_back(to_json(item));
      return a;
    }
    case Node::Kind::object: {
      Json o = Json::object();
      // Assigning through the key overwrites an earlier value, so the last of repeated keys stays.
      for (const auto& [k, v] : node.members) o[k] = to_json(v);
      return o;
    }
  }
  return nullptr;
}

Result<std::vector<Slot>> read_values(const Node& node, const RecordRules& rules) {
  std::vector<Slot> slots(rules.fields.size());
  const bool located = rules.messages == Messages::located;
  auto where = [located](const Node& n) { return located ? at(n) : std::string(); };
  // `path` is the item's index for the array form and the key for the object form. Plain messages
  // leave it out, and convert was told to leave the position out too.
  auto field_error = [located](std::string_view path, const Error& e) {
    return located ? fail(std::string(path) + ": " + e.message()) : std::unexpected(e);
  };
  auto length_error = [&] {
    return fail("invalid length " + std::to_string(node.items.size()) + ", expected struct " +
                std::string(rules.name) + " with " + elements(rules) + where(node));
  };

  if (node.kind == Node::Kind::array) {
    for (size_t i = 0; i < rules.fields.size(); ++i) {
      const auto& f = rules.fields[i];
      // The array form is shorter than the record: the fields left over must be defaulted. An
      // optional one is not enough here, unlike in the object form, and gives the length error.
      if (i >= node.items.size()) {
        if (f.presence != Presence::defaulted) return length_error();
        slots[i].value = f.fallback;
        continue;
      }
      auto v = convert(node.items[i], f, located);
      if (!v) return field_error(std::to_string(i), v.error());
      slots[i] = {std::move(*v), &node.items[i]};
    }
    // Checked after the items that have a field were converted, so a wrong type among those is
    // reported ahead of the excess length.
    if (node.items.size() > rules.fields.size()) {
      if (!located) return fail("invalid length " + std::to_string(node.items.size()) + ", expected fewer elements in array");
      return length_error();
    }
    return slots;
  }

  if (node.kind != Node::Kind::object)
    return fail("invalid type: " + describe(node) + ", expected struct " + std::string(rules.name) + where(node));

  // A slot holds the node of the key once seen.
  for (const auto& [key, value] : node.members) {
    size_t i = 0;
    while (i < rules.fields.size() && rules.fields[i].key != key) ++i;
    if (i == rules.fields.size()) continue;  // unknown keys are skipped
    // The node pointer, not the value, marks a key as seen. An optional key given as null has no
    // value but does have a node, so `{"a":null,"a":1}` still fails as a duplicate.
    if (slots[i].node) return fail("duplicate field `" + key + "`" + where(value));
    auto v = convert(value, rules.fields[i], located);
    if (!v) return field_error(key, v.error());
    slots[i] = {std::move(*v), &value};
  }
  // Runs after every member was seen, so a fault in a present value is reported before a missing
  // key. An absent optional key keeps an empty slot, which RecordSchema skips.
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    if (slots[i].node) continue;
    const auto& f = rules.fields[i];
    if (f.presence == Presence::defaulted) slots[i].value = f.fallback;
    else if (f.presence == Presence::required)
      return fail("missing field `" + std::string(f.key) + "`" + where(node));
  }
  return slots;
}

Result<std::vector<Slot>> read_form_values(std::span<const std::pair<std::string, std::string>> pairs,
                                           const RecordRules& rules) {
  std::vector<Slot> slots(rules.fields.size());
  // Form slots never get a node, so the keys already met need a record of their own.
  std::vector<bool> seen(rules.fields.size(), false);
  for (const auto& [key, text] : pairs) {
    size_t i = 0;
    while (i < rules.fields.size() && rules.fields[i].key != key) ++i;
    if (i == rules.fields.size()) continue;
    if (seen[i]) return fail("duplicate field `" + key + "`");
    seen[i] = true;
    const Type t = rules.fields[i].type;
    auto& value = slots[i].value;
    // An `any` field receives the text as a JSON string, not parsed as JSON. A nested record bound
    // to such a field then fails with needs_json, as the slot has no node.
    if (t == Type::text || t == Type::any) {
      value = Json(text);
    } else if (t == Type::boolean) {
      if (text != "true" && text != "false") return fail("provided string was not `true` or `false`");
      value = Json(text == "true");
    } else if (t == Type::f64) {
      double d = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      // The whole text must be used, so `1.5x` fails. from_chars skips no white space and takes no
      // plus sign, so ` 1.5` and `+1.5` fail too.
      if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return fail("invalid float literal");
      value = Json(d);
    } else if (is_int_type(t)) {
      if (text.empty()) return fail("cannot parse integer from empty string");
      Range r = range_of(t);
      std::string_view digits = text;
      bool negative = false;
      // A plus is removed because from_chars would refuse it. A minus is removed only for signed
      // types; for unsigned ones it stays, so `-1` fails as an invalid digit and not as a number
      // too small.
      if (digits.front() == '+' || (digits.front() == '-' && r.is_signed)) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      // A sign on its own leaves nothing behind and fails here. From here on the text holds digits
      // alone, so a failure of integer_value below can only mean out of range, which the two
      // messages there rely on.
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return fail("invalid digit found in string");
      auto v = integer_value(negative ? "-" + std::string(digits) : std::string(digits), t);
      if (!v) return fail(negative ? "number too small to fit in target type" : "number too large to fit in target type");
      value = std::move(*v);
    }
  }
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    if (seen[i]) continue;
    const auto& f = rules.fields[i];
    if (f.presence == Presence::defaulted) slots[i].value = f.fallback;
    else if (f.presence == Presence::required) return fail("missing field `" + std::string(f.key) + "`");
  }
  return slots;
}

Result<std::span<const Node>> sequence_items(const Node& node) {
  if (node.kind != Node::Kind::array) return fail("invalid type: " + describe(node) + ", expected a sequence" + at(node));
  // The span points into the node's own items, so the node must outlive it.
  return std::span<const Node>(node.items);
}

Result<std::vector<std::string>> read_texts(const Node& node) {
  auto items = sequence_items(node);
  if (!items) return std::unexpected(items.error());
  std::vector<std::string> texts;
  const FieldRule rule{"", Type::text};
  for (std::size_t i = 0; i < items->size(); ++i) {
    // The rule is a required text, so null is a type error and a successful result holds a value;
    // the unchecked dereference below depends on that.
    auto text = convert((*items)[i], rule);
    if (!text) return fail(std::to_string(i) + ": " + text.error().message());
    texts.push_back((*text)->get<std::string>());
  }
  return texts;
}

Error binding::needs_json() { return Error("expected a JSON value, not a query text"); }

void check_rules(const RecordRules& rules) {
  auto stop = [&](std::string_view key, const char* fault) {
    // The names are string views with no closing zero byte promised, hence the explicit lengths.
    std::fprintf(stderr, "record %.*s %s `%.*s`\n", static_cast<int>(rules.name.size()), rules.name.data(), fault,
                 static_cast<int>(key.size()), key.data());
    std::abort();
  };
  // Each key is compared with those before it. This matters because the readers stop at the first
  // rule that matches, so a second rule for the same key would never be filled from an object or a
  // form.
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    const auto& f = rules.fields[i];
    for (size_t j = 0; j < i; ++j)
      if (f.key == rules.fields[j].key) stop(f.key, "binds twice the key");
    // Other presences are skipped: their fallback is never read, and it is null unless set, which
    // would not fit a text or number field.
    if (f.presence == Presence::defaulted && !fits(f.fallback, f.type)) stop(f.key, "has a default of another type for");
  }
}

}  // namespace core::json
