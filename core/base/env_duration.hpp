#pragma once
// Time limits that the environment may set, in whole milliseconds.

#include <chrono>
#include <optional>

namespace core {

// The variable's value when it is a positive whole number of milliseconds;
// none when it is unset or anything else.
std::optional<std::chrono::milliseconds> milliseconds_from_env(const char* name);

}  // namespace core
