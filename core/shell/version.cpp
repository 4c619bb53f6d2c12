/*
 * Parses semantic versions and puts them in order of precedence. parse strips the build metadata,
 * splits off the pre-release and demands exactly three numbers before it. The comparison relies on
 * what parse has refused, above all numeric identifiers with leading zeros.
 */
#include "core/shell/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace core::shell {
namespace {

bool is_numeric(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes but "01" does not, and a value too large for 64 bits is refused rather than wrapped.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept, so "a..b" gives three parts and the caller can refuse the middle one. The
// parts point into the text of s, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t i = s.find(sep);
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  // Cut before the dash is looked for, as build metadata may hold one: "1.0.0+a-b" has no
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  std::string_view pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    // Refused here, because further down an empty pre means that there was no dash at all.
    if (pre.empty()) return std::nullopt;
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  Version v{*ma, *mi, *pa, {}};
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (id.empty() || (is_numeric(id) && !number(id))) return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering Version::operator<=>(const Version& o) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
  // With equal numbers, the side without a pre-release is the release and ranks higher.
  if (pre_release.empty() != o.pre_release.empty())
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (size_t i = 0; i < std::min(pre_release.size(), o.pre_release.size()); ++i) {
    const auto &a = pre_release[i], &b = o.pre_release[i];
    const bool an = is_numeric(a), bn = is_numeric(b);
    // Digits are compared as text: "2" is shorter than "11" and so smaller, and at equal length
    // text order is number order.
    if (an && bn) {
      if (auto c = a.size() <=> b.size(); c != 0) return c;  // no leading zeros: longer is larger
      if (auto c = a <=> b; c != 0) return c;
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a <=> b; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list wins: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return pre_release.size() <=> o.pre_release.size();
}

}  // namespace core::shell
