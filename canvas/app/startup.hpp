#pragma once
// What the canvas does once its window exists and before the loop runs
// (the setup hook).

#include "canvas/app/canvas_context.hpp"
#include "canvas/hub_link/hub_link.hpp"
#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly {

// Makes the data directory and starts the long-running services: the hub
// link on `hub_link`, whose commands are already registered, and the
// dictation endpoint on port 4000. Never fails
// and never waits for what it starts: without a hub the canvas still opens
// with its whole interface.
core::Status setup(core::shell::Application& app, const CanvasContext& context, const hub::HubLink& hub_link);

}  // namespace tessaly
