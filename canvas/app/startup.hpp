#pragma once
// What the canvas does once its window exists and before the loop runs
// (the setup hook).

#include "canvas/app/canvas_context.hpp"
#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly {

// Makes the data directory and starts the long-running services on the
// application's runtime. Never fails and never waits for what it starts:
// without a hub the canvas still opens with its whole interface.
core::Status setup(core::shell::Application& app, const CanvasContext& context);

}  // namespace tessaly
