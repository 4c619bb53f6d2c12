/*
 * Turns config text into a TOML document, changes its top-level otel key and prints the whole
 * document again. Both public functions parse first and return on an error, so text that fails to
 * parse yields no output a caller could write.
 */
#include "hub/app/connections/codex_toml.hpp"

#include <sstream>
#include <toml++/toml.h>

namespace pellmoor::connections {
namespace {

core::Result<toml::table> parsed(std::string_view text) {
  // The parser reports bad input by throwing; catching it here lets callers see only a Result,
  // with the position in the message.
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return core::fail(std::string(e.description()) + " at line " + std::to_string(at.line) + " column " +
                      std::to_string(at.column));
  }
}

// Plain double-quoted strings and decimal numbers: the form every TOML
// reader takes, whatever the file used before.
std::string written(const toml::table& doc) {
  std::ostringstream out;
  out << toml::toml_formatter(doc, toml::format_flags::allow_unicode_strings);
  std::string text = out.str();
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  return text;
}

}  // namespace

core::Result<std::string> with_hub_otel(std::string_view text, const CodexOtel& otel) {
  auto doc = parsed(text);
  if (!doc) return std::unexpected(doc.error());
  toml::table http{{"endpoint", otel.endpoint},
                   {"protocol", "json"},
                   {"headers", toml::table{{"Authorization", "Bearer " + otel.bearer_token}}},
                   {"tls", toml::table{{"ca-certificate", otel.ca_certificate}}}};
  toml::table table{{"environment", "production"}, {"exporter", toml::table{{"otlp-http", std::move(http)}}}};
  // Replaces the key as a whole: nothing from an earlier otel table is merged in.
  doc->insert_or_assign("otel", std::move(table));
  return written(*doc);
}

core::Result<std::string> without_otel(std::string_view text) {
  auto doc = parsed(text);
  if (!doc) return std::unexpected(doc.error());
  // Erasing an absent key does nothing, so no check is needed.
  doc->erase("otel");
  return written(*doc);
}

}  // namespace pellmoor::connections
