/*
 * Compares header names by ASCII rules alone, whatever the locale, and builds the header list's
 * lookup and replacement on that, next to an exact lookup of route parameters and a few ready-made
 * replies.
 */
#include "core/net/http.hpp"

#include <algorithm>

namespace core::net {

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

void HeaderMap::add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

void HeaderMap::set(std::string name, std::string value) {
  // The erase reads name before the next line moves it away, and the new field lands at the end of
  // the list, not where the old one stood.
  std::erase_if(fields_, [&](const Field& f) { return iequals(f.name, name); });
  add(std::move(name), std::move(value));
}

// Points into the field list, so a later add or set can leave the pointer dangling.
const std::string* HeaderMap::first(std::string_view name) const {
  for (const auto& f : fields_)
    if (iequals(f.name, name)) return &f.value;
  return nullptr;
}

const std::string* Request::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

Response Response::text(int status, std::string body) {
  Response r{status, {}, std::move(body), {}};
  r.headers.add("content-type", "text/plain; charset=utf-8");
  return r;
}

Response Response::json(int status, std::string body) {
  Response r{status, {}, std::move(body), {}};
  r.headers.add("content-type", "application/json");
  return r;
}

}  // namespace core::net
