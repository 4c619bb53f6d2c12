/*
 * Carries out the settings commands as fixed sequences that stop at the first reported failure.
 * New values are written first, then the bridge is registered where the command calls for it, and
 * the restart comes last so that the server starts with what was stored. The context supplies the
 * profile and the sidecar as plain pointers, which must both be set, since they are used
 * unchecked.
 */
#include "sidecar-kit/settings.hpp"

#include <cstdio>

#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"

namespace sidecar_kit::settings {
namespace {

core::Status register_bridge(const Context& context) {
  if (context.register_bridge) return context.register_bridge();
  return mcp_config::ensure_registered(*context.profile, context.tls_env.print_line);
}

// Loads, changes one key and writes back, so the other settings survive. Content that is not an
// object is replaced by a new one holding this key alone.
core::Status store(const Profile& profile, const std::string& key, const core::json::Json& value) {
  auto file = config::load_config_file(profile);
  if (!file.is_object()) file = core::json::Json::object();
  file[key] = value;
  return config::write_config(profile, file);
}

// client_config.json for the new port (skipped without credentials, and its
// failure ignored: the identity's own generation writes it again), then the
// bridge's entry.
core::Status rewrite_client_config_and_register(const Context& context) {
  (void)tls::write_client_config(*context.profile, context.tls_env);
  return register_bridge(context);
}

core::Status restart(const Context& context) { return context.sidecar->restart(); }

}  // namespace

core::Status check_port(std::optional<std::uint16_t> port) {
  // No server can listen on port 0: saved, it would be restarted for ever.
  if (port && *port == 0)
    return core::fail(
        "invalid args `port` for command `save_config`: invalid value: integer `0`, expected a port from 1 to 65535");
  return {};
}

core::Status save_config(const Context& context, std::optional<std::uint16_t> port, std::optional<std::string> dir) {
  const Profile& profile = *context.profile;
  if (auto usable = check_port(port); !usable) return usable;
  if (port)
    if (auto stored = store(profile, "port", *port); !stored) return stored;
  // An empty directory counts as not given, so it cannot erase a stored one.
  const bool store_dir = dir && !dir->empty();
  // This test and its opposite below exclude each other, so the directory is stored at most once.
  // With port 8076 and a directory, Neurovel stores port, directory, then registers; Thinkrel
  // registers before the directory.
  if (profile.dir_before_registration && store_dir)
    if (auto stored = store(profile, profile.dir_setting_key, *dir); !stored) return stored;
  if (port)
    if (auto registered = rewrite_client_config_and_register(context); !registered) return registered;
  if (!profile.dir_before_registration && store_dir)
    if (auto stored = store(profile, profile.dir_setting_key, *dir); !stored) return stored;
  // Reached even when neither value was given, so an empty save still restarts the server.
  return restart(context);
}

core::Status rotate_credentials(const Context& context) {
  const char* line = "[tls] rotating credentials\xE2\x80\xA6";
  if (context.tls_env.print_line) {
    context.tls_env.print_line(line);
  } else {
    std::printf("%s\n", line);
    // Flushed so that the line appears before the generation starts, even when output goes to a
    // pipe.
    std::fflush(stdout);
  }
  if (auto made = tls::generate_credentials(*context.profile, context.tls_env); !made) return made;
  if (auto registered = register_bridge(context); !registered) return registered;
  return restart(context);
}

}  // namespace sidecar_kit::settings
