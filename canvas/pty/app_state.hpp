#pragma once
// The terminals' record, made once at start-up and never replaced: the
// pane table, the audit queue's sending end, the shell every pane runs, and
// where a pane's output and end are announced.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/pty/pane_table.hpp"
#include "core/proc/pty.hpp"
#include "canvas/terminal_audit/audit_sender.hpp"
#include "core/base/json.hpp"
#include "core/shell/events.hpp"

namespace tessaly::pty {

// Reports a pane's start ("tui.session_started") and end
// ("tui.session_ended") to the audit; called from a task of its own, never
// while a pane waits. Start-up fills it; left empty, nothing is reported.
using SessionEvents =
    std::function<void(const std::string& session_id, std::string_view event_type, const core::json::Json& payload)>;

struct AppState {
  std::shared_ptr<PaneTable> panes;
  terminal_audit::AuditSender audit;
  // Fixed at start-up.
  std::string shell;
  // The readers outlive the commands that started them, so they hold this.
  std::shared_ptr<core::shell::EventEmitter> events;
  SessionEvents session_events;
  // How a closed or replaced pane's session is ended.
  core::proc::Hangup hangup = {};
};

// SHELL of this process, else the account's login shell, else /bin/sh.
std::string shell_at_startup();

}  // namespace tessaly::pty
