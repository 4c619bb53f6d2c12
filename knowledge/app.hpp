#pragma once
// What Thinkrel's commands and start-up reach: its profile, its one sidecar
// and how the bridge is registered with Claude Code.

#include <functional>

#include "core/base/error.hpp"
#include "sidecar-kit/profile.hpp"
#include "sidecar-kit/settings.hpp"
#include "sidecar-kit/sidecar.hpp"

namespace thinkrel {

struct App {
  const sidecar_kit::Profile& profile;
  sidecar_kit::sidecar::Sidecar& sidecar;
  // The settings commands' view of the same.
  sidecar_kit::settings::Context settings() const { return {.profile = &profile, .sidecar = &sidecar}; }
};

}  // namespace thinkrel
