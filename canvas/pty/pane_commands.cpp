/*
 * Registers the terminal panes' commands and translates between their arguments and the pane
 * functions. Each handler decodes what it needs, calls one function on the shared state, and
 * answers null, a value or the error's text. Starting and closing a pane also post an audit report
 * as a separate task. The handlers hold the state by shared pointer, so it lives as long as they
 * do.
 */
#include "canvas/pty/pane_commands.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/pty/panes.hpp"

namespace tessaly::pty {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::CommandResult;

// With four threads, one write stuck on a full terminal still leaves three for the other panes.
constexpr std::size_t kLaneThreads = 4;

// Rows are decoded before cols, so when both are bad the caller hears about rows.
core::shell::Decoded<core::proc::WindowSize> window_size(const Args& args) {
  auto rows = args.required<std::uint16_t>("rows");
  if (!rows) return std::unexpected(rows.error());
  auto cols = args.required<std::uint16_t>("cols");
  if (!cols) return std::unexpected(cols.error());
  return core::proc::WindowSize{*rows, *cols};
}

// From a task of its own, so no pane command waits for the hub.
void report(const Args& args, const AppState& state, const std::string& id, std::string_view event_type) {
  // Calling an empty std::function would throw, so an unset reporter ends here.
  if (!state.session_events) return;
  // The task may run after the handler has returned, so it owns copies, including a string made
  // from the `event_type` view.
  args.tasks().post([events = state.session_events, id, type = std::string(event_type)] {
    events(id, type, Json::object());
  });
}

}  // namespace

core::Status register_pane_commands(core::shell::CommandRegistry& registry, std::shared_ptr<const AppState> state) {
  struct Entry {
    const char* name;
    core::shell::Handler handler;
  };
  const std::vector<Entry> entries = {
      {"create_pane",
       [state](const Args& args) -> CommandResult {
         auto id = args.required<std::string>("id");
         if (!id) return std::unexpected(id.error());
         auto size = window_size(args);
         if (!size) return std::unexpected(size.error());
         // Both arguments are decoded by now, so a bad size starts no shell; a failed start
         // returns before the report below.
         if (auto spawned = spawn_pty(*id, *size, *state); !spawned) return std::unexpected(spawned.error().message());
         report(args, *state, *id, "tui.session_started");
         return Json();
       }},
      {"write_pane",
       [state](const Args& args) -> CommandResult {
         auto id = args.required<std::string>("id");
         if (!id) return std::unexpected(id.error());
         // Bytes rather than a string, so input that is not valid UTF-8 can be carried.
         auto data = args.required<std::vector<std::uint8_t>>("data");
         if (!data) return std::unexpected(data.error());
         // A view into `data`, which stays alive until the handler returns.
         const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
         if (auto written = write_to_pty(*id, bytes, *state); !written) return std::unexpected(written.error().message());
         return Json();
       }},
      {"resize_pane",
       [state](const Args& args) -> CommandResult {
         auto id = args.required<std::string>("id");
         if (!id) return std::unexpected(id.error());
         auto size = window_size(args);
         if (!size) return std::unexpected(size.error());
         // An id that is not in the table is passed over and still answers null, unlike a write,
         // which fails.
         resize_pty(*id, *size, *state);
         return Json();
       }},
      {"close_pane",
       [state](const Args& args) -> CommandResult {
         auto id = args.required<std::string>("id");
         if (!id) return std::unexpected(id.error());
         // Takes the pane out of the table. A shell that exits by itself does not do this: its
         // reader announces the end and leaves the entry, so its buffer can still be fetched.
         close_pty(*id, *state);
         report(args, *state, *id, "tui.session_ended");
         return Json();
       }},
      {"get_pane_buffer",
       [state](const Args& args) -> CommandResult {
         auto id = args.required<std::string>("id");
         if (!id) return std::unexpected(id.error());
         // The pane's kept output in base64; an unknown id gives an empty string, as a pane
         // without output does.
         return Json(get_buffer(*id, *state));
       }},
      {"get_shell", [state](const Args&) -> CommandResult { return Json(state->shell); }},
  };
  // Typing and output never wait behind a command that waits on the vault or
  // the hub: the panes' commands have threads of their own. More than one,
  // so a pane whose program has stopped reading holds up only its own writes.
  auto lane = std::make_shared<core::shell::TaskPool>(kLaneThreads);
  // Every entry gets the same lane, so these commands share one pool.
  for (const auto& entry : entries)
    if (auto added = registry.add_on_lane(entry.name, lane, entry.handler); !added) return added;
  return {};
}

}  // namespace tessaly::pty
