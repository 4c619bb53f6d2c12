#include "core/pg/literal.hpp"

namespace core::pg {

std::string quote_literal(std::string_view text) {
  std::string literal = "'";
  for (char ch : text) literal += ch == '\'' ? std::string("''") : std::string(1, ch);
  literal += "'";
  return literal;
}

std::string dollar_tag(std::string_view body, std::string_view base) {
  std::string tag = "$" + std::string(base) + "$";
  while (body.find(tag) != std::string_view::npos) tag.insert(tag.size() - 1, "x");
  return tag;
}

std::string quote_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  quoted += "\"";
  return quoted;
}

std::string create_role_if_missing(std::string_view role, std::string_view password) {
  std::string tag = dollar_tag(std::string(role) + " " + std::string(password), "role");
  return "DO " + tag + " BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = " + quote_literal(role) +
         ") THEN CREATE ROLE " + quote_identifier(role) + " LOGIN PASSWORD " + quote_literal(password) +
         "; END IF; END " + tag;
}

}  // namespace core::pg
