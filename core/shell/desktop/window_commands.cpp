// plugin:window|<op>: operations on a window by label, the calling page's
// own window when the call names none.

#include "core/shell/desktop/shell_command_groups.hpp"

namespace core::shell::detail {
namespace {

using json::Json;

// A size as the page sends it: whole numbers in the u32 range.
const json::RecordSchema<Size>& size_schema() {
  using json::field;
  // Built on the first call and kept for the rest of the program, so later set_size calls share
  // one schema.
  static const json::RecordSchema<Size> s{
      "Size", {field<std::uint32_t>("width", &Size::width), field<std::uint32_t>("height", &Size::height)}};
  return s;
}

// Resolves the window a command works on. A "label" argument wins over the calling page: with
// label "main" the call reaches that window whichever page sent it, and without one a.window()
// supplies the name. The pointer is borrowed from the WindowSet and holds only until that window
// closes, so fetch it anew for each command.
Decoded<Window*> target(const ShellServices& s, const Args& a) {
  auto label = a.optional<std::string>("label");
  if (!label) return std::unexpected(label.error());
  const std::string name = label->value_or(a.window());
  if (name.empty()) return std::unexpected(a.required<std::string>("label").error());
  Window* w = s.windows->find(name);
  if (!w) return std::unexpected("window " + name + " not found");
  return w;
}

using Op = std::function<CommandResult(Window&, const Args&)>;

// A window operation that answers null.
Op act(void (Window::*f)()) {
  // The member pointer is captured by value because the lambda outlives this call. Calling through
  // it is still virtual, so &Window::show reaches the concrete window's own show().
  return [f](Window& w, const Args&) -> CommandResult {
    (w.*f)();
    return Json(nullptr);
  };
}

Op query(bool (Window::*f)() const) {
  // The bool itself becomes the command's answer, where act() answers null.
  return [f](Window& w, const Args&) -> CommandResult { return (w.*f)(); };
}

}  // namespace

// Each registered command keeps a reference to s, so s must outlive the registry's use of them.
// All run on the main thread, as Window and WindowSet require.
void add_window_commands(Registrar& r, ShellServices& s) {
  const std::vector<std::pair<std::string, Op>> ops = {
      {"show", act(&Window::show)},
      {"hide", act(&Window::hide)},
      {"set_focus", act(&Window::set_focus)},
      {"minimize", act(&Window::minimize)},
      {"unminimize", act(&Window::unminimize)},
      {"maximize", act(&Window::maximize)},
      {"unmaximize", act(&Window::unmaximize)},
      {"start_dragging", act(&Window::start_dragging)},
      {"toggle_maximize",
       [](Window& w, const Args&) -> CommandResult {
         if (w.is_maximized())
           w.unmaximize();
         else
           w.maximize();
         return Json(nullptr);
       }},
      {"is_visible", query(&Window::is_visible)},
      {"is_focused", query(&Window::is_focused)},
      {"is_maximized", query(&Window::is_maximized)},
      {"is_minimized", query(&Window::is_minimized)},
      {"title", [](Window& w, const Args&) -> CommandResult { return w.title(); }},
      {"set_title",
       [](Window& w, const Args& a) -> CommandResult {
         auto value = a.required<std::string>("value");
         if (!value) return std::unexpected(value.error());
         w.set_title(*value);
         return Json(nullptr);
       }},
      {"set_size",
       [](Window& w, const Args& a) -> CommandResult {
         // Both fields are decoded before the window is touched, so a bad width or height leaves
         // the size as it was.
         auto value = a.required_record("value", size_schema());
         if (!value) return std::unexpected(value.error());
         w.set_size(*value);
         return Json(nullptr);
       }},
      {"set_always_on_top",
       [](Window& w, const Args& a) -> CommandResult {
         auto value = a.required<bool>("value");
         if (!value) return std::unexpected(value.error());
         w.set_always_on_top(*value);
         return Json(nullptr);
       }},
  };
  for (const auto& [op, run] : ops) {
    // run is copied into the command because the ops table is gone once this function returns. The
    // window is looked up at call time, so a label whose window has closed gives an error.
    r.add("plugin:window|" + op, RunOn::main_thread, [&s, run](const Args& a) -> CommandResult {
      auto w = target(s, a);
      if (!w) return std::unexpected(w.error());
      return run(**w, a);
    });
  }
  // Closing goes through the application's close hook, which may keep it.
  r.add("plugin:window|close", RunOn::main_thread, [&s](const Args& a) -> CommandResult {
    auto w = target(s, a);
    if (!w) return std::unexpected(w.error());
    const std::string label = (*w)->label();  // the window may be gone after
    s.windows->request_close(label);
    // The answer is null whether the window closed or the hook kept it, since the result of
    // request_close is dropped.
    return Json(nullptr);
  });
}

}  // namespace core::shell::detail
