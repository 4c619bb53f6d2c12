#pragma once
// Neurovel's settings: the kit's config.json under the Neurovel profile,
// plus the database password and the one rule every writer follows.

#include <functional>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "sidecar-kit/profile.hpp"

namespace neurovel::config {

inline const sidecar_kit::Profile& profile() { return sidecar_kit::neurovel_profile(); }

inline constexpr const char* kDefaultDatabasePassword = "quorbiltamex";

// `database_password` when a non-empty string, else "quorbiltamex".
std::string get_database_password();

// `data_dir`, else ~/Neurovel; the others only when a non-empty string.
std::string get_data_dir();
std::optional<std::string> get_hf_endpoint();
std::optional<std::string> get_graphwick_host();
std::optional<std::string> get_graphwick_cert_path();
std::optional<std::string> get_graphwick_token();

// The writer rule: the whole object read, changed by `change`, written back
// pretty, sorted, 0600, atomically, its directory made when missing. A file
// that is not a JSON object reads as an empty one, so a broken file gives
// way to what is set now.
core::Status update(const std::function<void(core::json::Json&)>& change);

}  // namespace neurovel::config
