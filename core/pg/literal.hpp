#pragma once
// Quoting for the few statements that cannot take bound parameters (DDL such
// as CREATE ROLE ... PASSWORD): a value enters them only as a literal.

#include <string>
#include <string_view>

namespace core::pg {

// 'text' with every single quote doubled (the standard rule; backslashes
// mean nothing under standard_conforming_strings, on since 9.1).
std::string quote_literal(std::string_view text);

// A dollar-quote tag "$<base>$", lengthened until `body` does not hold it, so
// the body cannot end the quoted block early.
std::string dollar_tag(std::string_view body, std::string_view base);

// "name" with every double quote doubled.
std::string quote_identifier(std::string_view name);

// One DO block that creates the login role `role` with `password` when no
// role of that name exists, and leaves an existing one (and its password)
// alone.
std::string create_role_if_missing(std::string_view role, std::string_view password);

}  // namespace core::pg
