#include "vault/vault/value_withholding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lockmere {
namespace {

static_assert(kShortestWithheld == sizeof(std::uint32_t), "values are found by their first four bytes");

std::uint32_t key_at(const char* p) {
  std::uint32_t key;
  std::memcpy(&key, p, sizeof key);
  return key;
}

// The values by their first four bytes, the longest first under each; most
// places of a text begin no value, which a bit of a small filter tells
// before the map is looked at.
class ValueIndex {
 public:
  explicit ValueIndex(std::span<const std::string_view> values) {
    for (const auto value : values) {
      if (value.size() < kShortestWithheld) continue;
      const auto key = key_at(value.data());
      by_key_[key].push_back(value);
      filter_[slot(key) / 64] |= std::uint64_t{1} << (slot(key) % 64);
    }
    for (auto& [key, list] : by_key_) {
      std::sort(list.begin(), list.end(), [](auto a, auto b) { return a.size() > b.size() || (a.size() == b.size() && a < b); });
      list.erase(std::unique(list.begin(), list.end()), list.end());
      for (const auto value : list) all_.push_back(value);
    }
  }

  bool empty() const { return by_key_.empty(); }
  const std::vector<std::string_view>& all() const { return all_; }

  // The values that begin with the four bytes at `p`, longest first.
  const std::vector<std::string_view>* starting_at(const char* p) const {
    const auto key = key_at(p);
    if (!(filter_[slot(key) / 64] >> (slot(key) % 64) & 1)) return nullptr;
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? nullptr : &found->second;
  }

 private:
  static std::size_t slot(std::uint32_t key) { return (key * 2654435761u) >> 16; }

  std::unordered_map<std::uint32_t, std::vector<std::string_view>> by_key_;
  std::array<std::uint64_t, (1 << 16) / 64> filter_{};
  std::vector<std::string_view> all_;
};

struct Span {
  std::size_t begin, end;
};

}  // namespace

Withheld withhold_values(std::string_view text, std::span<const std::string_view> values, bool more_follows) {
  const ValueIndex index(values);
  if (index.empty()) return {std::string(text), 0};
  const std::size_t n = text.size();
  std::vector<Span> found;  // merged where they overlap, in text order
  std::optional<std::size_t> hold;
  for (std::size_t i = 0; i < n && !hold; ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.size() < kShortestWithheld) {
      // Too little left to find a value by its first bytes: only whether
      // one begins here matters.
      if (more_follows && std::ranges::any_of(index.all(), [&](auto v) { return v.starts_with(rest); })) hold = i;
      continue;
    }
    const auto* candidates = index.starting_at(rest.data());
    if (!candidates) continue;
    for (const auto value : *candidates) {
      if (value.size() > rest.size()) {
        if (more_follows && value.starts_with(rest)) {
          hold = i;
          break;
        }
        continue;
      }
      if (!rest.starts_with(value)) continue;
      if (!found.empty() && i < found.back().end) found.back().end = std::max(found.back().end, i + value.size());
      else found.push_back({i, i + value.size()});
      break;  // the longest here covers every shorter one
    }
  }
  std::size_t stop = n;
  if (hold) {
    stop = *hold;
    if (!found.empty() && found.back().end > stop) {
      stop = found.back().begin;
      found.pop_back();
    }
  }
  Withheld out;
  out.held = n - stop;
  out.text.reserve(stop);
  std::size_t from = 0;
  for (const auto& span : found) {
    out.text.append(text.substr(from, span.begin - from));
    out.text.append(kValueWithheld);
    from = span.end;
  }
  out.text.append(text.substr(from, stop - from));
  return out;
}

}  // namespace lockmere
