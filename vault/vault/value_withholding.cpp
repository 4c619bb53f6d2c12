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

// The values by their first four bytes, each once; most places of a text
// begin no value, which a bit of a small filter tells before the map is
// looked at.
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
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      for (const auto value : list) all_.push_back(value);
    }
  }

  bool empty() const { return by_key_.empty(); }
  const std::vector<std::string_view>& all() const { return all_; }

  // The values that begin with the four bytes at `p`.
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

// How a value lies in the text from `at` on: whole (ending at `end`), cut
// off by the end of the text, or not there. Between two of its bytes a line
// break is passed over with the blanks around it: a terminal too narrow for
// the value wraps it onto the next line, and may indent that.
struct Lie {
  enum Kind { none, whole, cut, spent } kind = none;
  std::size_t end = 0;
};

// The bytes a text may be compared with values for, in all: a place that
// begins a long value compares that much, so a text of one byte repeated,
// against such a value that differs only at its end, would cost the length
// of one times the other, under the lock every command of the vault waits
// for. Past it, the rest of the text is withheld whole: nothing of it was
// seen to be free of values.
std::size_t work_for(std::size_t text_bytes) { return 256 * text_bytes + (std::size_t{16} << 20); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

Lie lie_at(std::string_view text, std::size_t at, std::string_view value, std::size_t& work) {
  std::size_t k = at;
  for (std::size_t j = 0; j < value.size();) {
    if (work == 0) return {Lie::spent, k};
    --work;
    if (k == text.size()) return {Lie::cut, k};
    if (text[k] == value[j]) {
      ++j, ++k;
      continue;
    }
    if (j == 0 || !is_blank(text[k])) return {};
    std::size_t after = k;
    bool breaks = false;
    // The blanks passed over count as compared: a run of them looked through
    // from every place in it would cost its length times itself.
    for (; after < text.size() && is_blank(text[after]); ++after) {
      if (work == 0) return {Lie::spent, after};
      --work;
      breaks = breaks || text[after] == '\n';
    }
    if (!breaks) return {};
    k = after;
  }
  return {Lie::whole, k};
}

}  // namespace

Withheld withhold_values(std::string_view text, std::span<const std::string_view> values, bool more_follows) {
  const ValueIndex index(values);
  if (index.empty()) return {std::string(text), 0};
  const std::size_t n = text.size();
  std::vector<Span> found;  // merged where they overlap, in text order
  std::optional<std::size_t> hold;
  std::size_t work = work_for(n);
  bool spent = false;
  for (std::size_t i = 0; i < n && !hold && !spent; ++i) {
    // With too little left to find a value by its first bytes, only whether
    // one begins here matters.
    const bool near_end = n - i < kShortestWithheld;
    const auto* candidates = !near_end ? index.starting_at(text.data() + i) : more_follows ? &index.all() : nullptr;
    if (!candidates) continue;
    std::size_t end = 0;
    for (const auto value : *candidates) {
      // A line break only adds to the bytes a value takes.
      if (!more_follows && value.size() > n - i) continue;
      const auto lie = lie_at(text, i, value, work);
      if (lie.kind == Lie::spent) {
        spent = true;
        end = n;
        break;
      }
      if (lie.kind == Lie::cut && more_follows) hold = i;
      if (lie.kind == Lie::whole) end = std::max(end, lie.end);
    }
    if (spent) hold.reset();
    if (hold || end == 0) continue;
    if (!found.empty() && i < found.back().end) found.back().end = std::max(found.back().end, end);
    else found.push_back({i, end});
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
