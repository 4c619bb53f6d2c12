#include "vault/canvas_ipc/shown_forms.hpp"

#include <algorithm>

#include "core/base/json.hpp"
#include "core/base/terminal_text.hpp"

namespace lockmere::canvas_ipc {
namespace {

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (core::terminal_text::kept(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

std::vector<std::string> other_forms(std::string_view value) {
  const auto plain = [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; };
  if (std::ranges::all_of(value, plain)) return {};
  const std::string quoted = core::json::compact_string(value);
  const std::string escaped = quoted.substr(1, quoted.size() - 2);
  std::vector<std::string> forms;
  auto add = [&](std::string form) {
    if (form != value && std::ranges::find(forms, form) == forms.end()) forms.push_back(std::move(form));
  };
  add(escaped);
  // A cleaned form that lost most of its bytes (a value mostly of letters
  // beyond ASCII) is a common text, such as the year a password ends with:
  // every pane's output would have it withheld.
  for (const auto& from : {std::string(value), escaped})
    if (auto form = printable(from); form.size() * 2 >= from.size()) add(std::move(form));
  return forms;
}

}  // namespace lockmere::canvas_ipc
