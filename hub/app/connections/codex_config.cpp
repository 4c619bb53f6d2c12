#include "hub/app/connections/codex_config.hpp"

#include "core/base/files.hpp"
#include "hub/app/connections/codex_toml.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

using core::shell::CommandResult;

// The present text goes to config.toml.bak first. The backup is taken as
// holding the token: the hub's earlier otel table may be in it. It replaces
// whatever is at that name: a link there is nobody's choice, and writing
// through it would put the token into the file it points to.
core::Status back_up_and_replace(const fs::path& file, const std::optional<std::string>& present,
                                 const std::string& text, Holds holds) {
  if (present) {
    fs::path backup = file;
    if (auto copied = core::files::write_secret_file(backup.replace_extension("toml.bak"), *present); !copied)
      return core::fail(copied.error().root_message());
  }
  return replace_file(file, text, holds);
}

}  // namespace

CommandResult configure_codex(const HubState& state) {
  auto home = tool_home();
  if (!home) return failed(home.error());
  const auto hub = hub_link(state);
  const fs::path dir = *home / ".codex";
  if (auto made = core::files::create_dirs(dir); !made) return std::unexpected(made.error().root_message());
  const fs::path file = dir / "config.toml";
  auto present = load_text(file);
  if (!present) return failed(present.error());
  auto text = with_hub_otel(present->value_or(""), {.endpoint = otlp_endpoint(hub.host) + "/v1/logs",
                                                    .bearer_token = hub.token,
                                                    .ca_certificate = hub.cert});
  if (!text) return failed(text.error());
  if (auto written = back_up_and_replace(file, *present, *text, Holds::bearer_token); !written)
    return failed(written.error());
  return "Configured \u2014 OTLP \u2192 " + hub.host + ":4318 \u2014 restart Codex CLI to apply";
}

CommandResult unconfigure_codex() {
  auto home = tool_home();
  if (!home) return failed(home.error());
  const fs::path file = *home / ".codex" / "config.toml";
  auto present = load_text(file);
  if (!present) return failed(present.error());
  if (!*present) return "Already unconfigured";
  auto text = without_otel(**present);
  if (!text) return failed(text.error());
  if (auto written = back_up_and_replace(file, *present, *text, Holds::settings); !written)
    return failed(written.error());
  return "Unconfigured \u2014 [otel] section removed";
}

}  // namespace pellmoor::connections
