/*
 * Builds a child's environment as strings it owns and exposes them as a char* array, so the
 * strings must stay alive and unchanged while the array is in use.
 */
#include "core/proc/spawn_env.hpp"

extern char** environ;

namespace core::proc {
namespace {

void drop_variable(std::vector<std::string>& env, const std::string& name) {
  // The '=' in the prefix keeps A from also removing AB=1.
  std::erase_if(env, [prefix = name + "="](const std::string& entry) { return entry.starts_with(prefix); });
}

}  // namespace

std::vector<std::string> environment_of(const Options& options) {
  std::vector<std::string> env;
  if (options.environment) env = *options.environment;
  else
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& name : options.env_remove) drop_variable(env, name);
  // Additions follow removals, so a name in both ends up set.
  for (const auto& [name, value] : options.env_add) {
    drop_variable(env, name);
    env.push_back(name + "=" + value);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace core::proc
