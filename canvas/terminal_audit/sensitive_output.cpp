#include "canvas/terminal_audit/sensitive_output.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "canvas/terminal_audit/text_scan.hpp"

namespace tessaly::terminal_audit {
namespace {

// In this order: the first that matches names the event. Blanks belong to
// the patterns. "PRIVATE KEY" catches every armoured private key, whatever
// its kind (PKCS#8, encrypted, DSA, PGP), beside the kinds named before it.
constexpr std::array<std::string_view, 13> kPatterns = {
    "sudo ",   "password",  "passwd",   " secret",    " token=",       "api_key",     "private_key",
    "ssh-rsa", "BEGIN RSA", "BEGIN EC", "AWS_SECRET", "BEGIN OPENSSH", "PRIVATE KEY",
};

constexpr std::size_t kLongest = [] {
  std::size_t longest = 0;
  for (const auto pattern : kPatterns) longest = std::max(longest, pattern.size());
  return longest;
}();

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Every pattern, lower-cased, and for each byte the patterns whose first
// (second) byte it is in either case. A position whose two bytes start no
// pattern is passed over with two look-ups, so the text is read once, in
// place, for all patterns at once.
struct Patterns {
  std::array<std::string, kPatterns.size()> lowered;
  std::array<std::uint16_t, 256> first{}, second{};

  Patterns() {
    static_assert(kPatterns.size() <= 16);
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
      lowered[i] = to_lower(kPatterns[i]);
      for (const unsigned char c : {lowered[i][0], upper(lowered[i][0])}) first[c] |= std::uint16_t(1u << i);
      for (const unsigned char c : {lowered[i][1], upper(lowered[i][1])}) second[c] |= std::uint16_t(1u << i);
    }
  }
};

const Patterns& patterns() {
  static const Patterns all;
  return all;
}

bool starts_with_folded(std::string_view text, std::string_view lowered) {
  if (text.size() < lowered.size()) return false;
  for (std::size_t i = 0; i < lowered.size(); ++i)
    if (lower(text[i]) != lowered[i]) return false;
  return true;
}

bool has(std::string_view line, std::string_view part) { return line.find(part) != line.npos; }

bool is_key_line(std::string_view line, std::string_view armour) {
  return has(line, armour) && has(line, "private key");
}

// Calls `line` with each line and the offset just past it (past its LF).
template <class F>
void for_each_line(std::string_view text, F line) {
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (!line(text.substr(start, end - start), std::min(end + 1, text.size()))) return;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string_view> sensitive_pattern(std::string_view text, std::size_t fresh) {
  const Patterns& all = patterns();
  std::uint16_t found = 0;
  for (std::size_t at = fresh >= kLongest ? fresh - kLongest + 1 : 0; at + 1 < text.size(); ++at) {
    std::uint16_t starting = all.first[static_cast<unsigned char>(text[at])] &
                             all.second[static_cast<unsigned char>(text[at + 1])] & ~found;
    if (starting == 0) [[likely]]
      continue;
    for (; starting != 0; starting &= starting - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(starting));
      if (at + all.lowered[i].size() > fresh && starts_with_folded(text.substr(at), all.lowered[i]))
        found |= std::uint16_t(1u << i);
    }
    // The table's first pattern wins over all that may follow.
    if (found & 1u) break;
  }
  if (found == 0) return std::nullopt;
  return kPatterns[static_cast<std::size_t>(std::countr_zero(found))];
}

bool opens_private_key(std::string_view lower) {
  bool open = false;
  for_each_line(lower, [&](std::string_view line, std::size_t) {
    if (is_key_line(line, "-----begin "))
      open = true;
    else if (is_key_line(line, "-----end "))
      open = false;
    return true;
  });
  return open;
}

std::size_t private_key_end(std::string_view lower) {
  std::size_t found = std::string_view::npos;
  for_each_line(lower, [&](std::string_view line, std::size_t next) {
    if (!is_key_line(line, "-----end ")) return true;
    found = next;
    return false;
  });
  return found;
}

std::size_t private_key_begin(std::string_view lower) {
  std::size_t found = std::string_view::npos;
  for_each_line(lower, [&](std::string_view line, std::size_t) {
    if (!is_key_line(line, "-----begin ")) return true;
    found = static_cast<std::size_t>(line.data() - lower.data()) + line.find("-----begin ");
    return false;
  });
  return found;
}

std::size_t KeyBlock::take(std::string_view text) {
  // Open, the block is always short of the byte bound.
  std::size_t over = text.size() > kMaxBytes - bytes ? kMaxBytes - bytes : std::string_view::npos;
  for (auto lf = text.find('\n'); lf < over; lf = text.find('\n', lf + 1))
    if (++lines == kMaxLines) over = lf + 1;
  if (over == std::string_view::npos) {
    bytes += text.size();
    return over;
  }
  open = false;
  return over;
}

}  // namespace tessaly::terminal_audit
