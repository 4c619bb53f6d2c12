/*
 * Builds SQL text in which the strings passed in stay data. Both quoting functions share one
 * helper that doubles the delimiter, and the role statement places their results in a
 * dollar-quoted DO body.
 */
#include "core/pg/literal.hpp"

namespace core::pg {

namespace {

// `text` between two `quote` characters, each one inside doubled.
std::string doubled(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (char ch : text) {
    quoted += ch;
    if (ch == quote) quoted += ch;
  }
  quoted += quote;
  return quoted;
}

}  // namespace

std::string quote_literal(std::string_view text) { return doubled(text, '\''); }

std::string quote_identifier(std::string_view name) { return doubled(name, '"'); }

std::string dollar_tag(std::string_view body, std::string_view base) {
  // With base "role" and a body holding "$role$", the x goes in before the closing dollar and
  // gives "$rolex$".
  std::string tag = "$" + std::string(base) + "$";
  while (body.find(tag) != std::string_view::npos) tag.insert(tag.size() - 1, "x");
  return tag;
}

std::string create_role_if_missing(std::string_view role, std::string_view password) {
  // Checking the unquoted strings is enough: quoting only adds quote characters, and this tag has
  // none.
  std::string tag = dollar_tag(std::string(role) + " " + std::string(password), "role");
  return "DO " + tag + " BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = " + quote_literal(role) +
         ") THEN CREATE ROLE " + quote_identifier(role) + " LOGIN PASSWORD " + quote_literal(password) +
         "; END IF; END " + tag;
}

}  // namespace core::pg
