#pragma once
// What the canvas does once its window exists and before the loop runs
// (the setup hook).

#include <memory>

#include "canvas/app/canvas_context.hpp"
#include "canvas/hub_link/hub_link.hpp"
#include "canvas/terminal_audit/flusher.hpp"
#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"

namespace tessaly {

// The audit queue's receiving end, which belongs to no record: the setup
// hands it to the flusher, which the owner keeps until the shell has ended.
struct AuditStartup {
  std::shared_ptr<terminal_audit::Channel> receiver;
  std::unique_ptr<terminal_audit::Flusher> flusher;
};

// Makes the data directory and starts the long-running services: the
// dictation endpoint on port 4000, the audit client and flusher, then the hub
// link on `hub_link`, whose commands are already registered. Never fails and never waits for what it starts:
// without a hub the canvas still opens with its whole interface.
core::Status setup(core::shell::Application& app, const CanvasContext& context, const hub::HubLink& hub_link,
                   AuditStartup& audit);

}  // namespace tessaly
