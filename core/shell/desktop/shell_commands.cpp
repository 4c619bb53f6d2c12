/*
 * Registers the shell's commands by name, each with the thread it runs on and a handler that works
 * on the shared services. A handler reads its arguments first and returns the argument error
 * before touching a service, then turns the service's result into the command's reply. The
 * handlers hold a reference to the services, not a copy, so they see the values present at the
 * time of the call.
 */
#include "core/shell/desktop/shell_commands.hpp"

#include "core/base/json_reader.hpp"
#include "core/shell/command_answer.hpp"
#include "core/shell/desktop/shell_command_groups.hpp"
#include "core/shell/relaunch.hpp"

namespace core::shell {
namespace {

using json::Json;
using detail::Registrar;

// The record inside the "options" argument of the notify command; the optional body may be left
// out of it.
struct NotifyOptions {
  std::string title;
  std::optional<std::string> body;
  // A function-local static, so the schema is built once, on first use, and shared by later calls.
  static const json::RecordSchema<NotifyOptions>& schema() {
    static const json::RecordSchema<NotifyOptions> s{
        "NotifyOptions", {json::field("title", &NotifyOptions::title), json::field("body", &NotifyOptions::body)}};
    return s;
  }
};

void add_app_commands(Registrar& r, ShellServices& s) {
  r.add("plugin:app|version", RunOn::task, [&s](const Args&) -> CommandResult { return s.identity.version; });
  r.add("plugin:app|name", RunOn::task, [&s](const Args&) -> CommandResult { return s.identity.product_name; });
  r.add("plugin:app|identifier", RunOn::task, [&s](const Args&) -> CommandResult { return s.identity.identifier; });
}

void add_event_commands(Registrar& r, ShellServices& s) {
  r.add("plugin:event|emit", RunOn::task, [&s](const Args& a) -> CommandResult {
    auto event = a.required<std::string>("event");
    if (!event) return std::unexpected(event.error());
    // Two layers: the outer result fails on a payload that cannot be read, the inner optional is
    // empty when none was sent. In the second case the event goes out with null.
    auto payload = a.optional<Json>("payload");
    if (!payload) return std::unexpected(payload.error());
    s.events->emit(*event, payload->value_or(nullptr));
    return Json(nullptr);
  });
  r.add("plugin:event|emit_to", RunOn::task, [&s](const Args& a) -> CommandResult {
    // Arguments are checked in the order target, event, payload, so a call lacking several of them
    // reports the first.
    auto target = a.required<std::string>("target");
    if (!target) return std::unexpected(target.error());
    auto event = a.required<std::string>("event");
    if (!event) return std::unexpected(event.error());
    auto payload = a.optional<Json>("payload");
    if (!payload) return std::unexpected(payload.error());
    s.events->emit_to(*target, *event, payload->value_or(nullptr));
    return Json(nullptr);
  });
}

void add_opener_commands(Registrar& r, ShellServices& s) {
  using OpenPath = Status (os::Opener::*)(const std::filesystem::path&) const;
  r.add("plugin:opener|open_url", RunOn::task, [&s](const Args& a) -> CommandResult {
    auto url = a.required<std::string>("url");
    if (!url) return std::unexpected(url.error());
    return answer(s.opener->open_url(*url));
  });
  // The shell plugin's open is the opener's open_path under another name.
  for (auto [name, op] : {std::pair<const char*, OpenPath>{"plugin:opener|open_path", &os::Opener::open_path},
                          {"plugin:shell|open", &os::Opener::open_path},
                          {"plugin:opener|reveal_item_in_dir", &os::Opener::reveal_item_in_dir}}) {
    // The member pointer is captured by value because the loop variable is gone by the time the
    // handler runs; capturing it by reference would dangle.
    r.add(name, RunOn::task, [&s, op](const Args& a) -> CommandResult {
      auto path = a.required<std::string>("path");
      if (!path) return std::unexpected(path.error());
      return answer((s.opener->*op)(*path));
    });
  }
}

void add_notification_commands(Registrar& r, ShellServices& s) {
  r.add("plugin:notification|notify", RunOn::task, [&s](const Args& a) -> CommandResult {
    auto options = a.required_record<NotifyOptions>("options");
    if (!options) return std::unexpected(options.error());
    return answer(s.notifier->notify(options->title, options->body));
  });
  // Both permission commands answer with a fixed yes and ask no service, so a page that checks
  // before notifying goes ahead.
  r.add("plugin:notification|is_permission_granted", RunOn::task, [](const Args&) -> CommandResult { return true; });
  r.add("plugin:notification|request_permission", RunOn::task,
        [](const Args&) -> CommandResult { return "granted"; });
}

void add_autostart_commands(Registrar& r, ShellServices& s) {
  r.add("plugin:autostart|enable", RunOn::task, [&s](const Args&) -> CommandResult {
    // The entry is stored under the application's identifier, the same key that disable and
    // is_enabled use; changing it in one place would leave the others looking for a different
    // entry.
    return answer(s.autostart->enable({s.identity.identifier, s.identity.product_name, relaunch_program(), {}}));
  });
  r.add("plugin:autostart|disable", RunOn::task,
        [&s](const Args&) -> CommandResult { return answer(s.autostart->disable(s.identity.identifier)); });
  r.add("plugin:autostart|is_enabled", RunOn::task, [&s](const Args&) -> CommandResult {
    auto enabled = s.autostart->enabled(s.identity.identifier);
    // Only the error's message goes into the reply.
    if (!enabled) return std::unexpected(enabled.error().message());
    return *enabled;
  });
}

void add_process_commands(Registrar& r, ShellServices& s) {
  // Restart and exit run on the main thread, unlike the other commands registered in this file,
  // which run as tasks.
  r.add("plugin:process|restart", RunOn::main_thread, [&s](const Args&) -> CommandResult {
    s.restart();
    return Json(nullptr);
  });
  // A missing code counts as 0. Of a given one only the low eight bits survive: 256 becomes 0 and
  // -1 becomes 255.
  r.add("plugin:process|exit", RunOn::main_thread, [&s](const Args& a) -> CommandResult {
    auto code = a.optional<std::int64_t>("code");
    if (!code) return std::unexpected(code.error());
    // As exit(3) does: the status is the low byte.
    s.exit(static_cast<int>(code->value_or(0) & 0xff));
    return Json(nullptr);
  });
}

}  // namespace

// The registrar skips every add after the first failure, so the returned status names that failure
// and the commands added before it stay registered.
Status register_shell_commands(CommandRegistry& registry, ShellServices& services) {
  Registrar r(registry);
  add_app_commands(r, services);
  add_event_commands(r, services);
  detail::add_window_commands(r, services);
  detail::add_dialog_commands(r, services);
  add_opener_commands(r, services);
  add_notification_commands(r, services);
  add_autostart_commands(r, services);
  detail::add_updater_commands(r, services);
  add_process_commands(r, services);
  return r.status();
}

}  // namespace core::shell
