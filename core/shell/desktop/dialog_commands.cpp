// plugin:dialog|<op>: file choosers and message boxes.

#include "core/base/json_reader.hpp"
#include "core/shell/desktop/shell_command_groups.hpp"

namespace core::shell::detail {
namespace {

using json::Json;
using json::Presence;
using json::Type;

// The filters' list arrives as one value; each entry is read strictly.
Result<std::vector<FileFilter>> read_filters(const Json& list) {
  static const json::RecordSpec spec{"DialogFilter", {{"name", Type::text}, {"extensions", Type::any}}};
  std::vector<FileFilter> out;
  if (list.is_null()) return out;
  if (!list.is_array()) return fail("filters: expected a sequence");
  for (const auto& item : list) {
    auto node = json::parse_strict(json::compact(item));
    if (!node) return std::unexpected(node.error());
    auto f = json::read_record(*node, spec);
    if (!f) return fail("filters: " + f.error().message());
    FileFilter filter{f->text("name"), {}};
    const Json exts = f->any("extensions");
    if (!exts.is_array()) return fail("filters: extensions: expected a sequence of strings");
    for (const auto& e : exts) {
      if (!e.is_string()) return fail("filters: extensions: expected a sequence of strings");
      filter.extensions.push_back(e.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

struct OpenOptions {
  OpenDialog dialog;
  static const json::RecordSpec& spec() {
    static const json::RecordSpec s{"OpenDialogOptions",
                                    {{"title", Type::text, Presence::optional},
                                     {"defaultPath", Type::text, Presence::optional},
                                     {"directory", Type::boolean, Presence::optional},
                                     {"multiple", Type::boolean, Presence::optional},
                                     {"filters", Type::any, Presence::optional}}};
    return s;
  }
  static Result<OpenOptions> from_fields(const json::Fields& f) {
    auto filters = read_filters(f.any("filters"));
    if (!filters) return std::unexpected(filters.error());
    return OpenOptions{{f.opt_text("title"), f.opt_text("defaultPath"), f.opt_bool("directory").value_or(false),
                        f.opt_bool("multiple").value_or(false), std::move(*filters)}};
  }
};

struct SaveOptions {
  SaveDialog dialog;
  static const json::RecordSpec& spec() {
    static const json::RecordSpec s{"SaveDialogOptions",
                                    {{"title", Type::text, Presence::optional},
                                     {"defaultPath", Type::text, Presence::optional},
                                     {"filters", Type::any, Presence::optional}}};
    return s;
  }
  static Result<SaveOptions> from_fields(const json::Fields& f) {
    auto filters = read_filters(f.any("filters"));
    if (!filters) return std::unexpected(filters.error());
    return SaveOptions{{f.opt_text("title"), f.opt_text("defaultPath"), std::move(*filters)}};
  }
};

// `options` may be left out: every field of it is optional.
template <class T>
Decoded<T> options(const Args& a) {
  auto given = a.optional<Json>("options");
  if (!given) return std::unexpected(given.error());
  if (!*given) return T{};
  return a.required_record<T>("options");
}

constexpr std::string_view kKinds[] = {"info", "warning", "error"};
constexpr VariantSpec kKindSpec{"MessageDialogKind", kKinds};

Decoded<MessageDialog> message_args(const Args& a) {
  MessageDialog d;
  auto message = a.required<std::string>("message");
  if (!message) return std::unexpected(message.error());
  d.message = *message;
  for (auto [key, field] : {std::pair{"title", &d.title}, {"okLabel", &d.ok_label}, {"cancelLabel", &d.cancel_label}}) {
    auto v = a.optional<std::string>(key);
    if (!v) return std::unexpected(v.error());
    *field = *v;
  }
  auto kind = a.optional<Json>("kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind) {
    auto index = a.required_variant("kind", kKindSpec);
    if (!index) return std::unexpected(index.error());
    d.kind = static_cast<MessageKind>(*index);
  }
  return d;
}

Json path_or_null(const std::optional<std::string>& path) { return path ? Json(*path) : Json(nullptr); }

}  // namespace

void add_dialog_commands(Registrar& r, ShellServices& s) {
  auto needs_display = [&s]() -> std::optional<std::string> {
    if (s.dialogs) return std::nullopt;
    return std::string(kNoDisplayText);
  };
  r.add("plugin:dialog|open", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto o = options<OpenOptions>(a);
    if (!o) return std::unexpected(o.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    auto chosen = s.dialogs->open(o->dialog);
    if (chosen.empty()) return Json(nullptr);
    if (!o->dialog.multiple) return chosen.front();
    return Json(chosen);
  });
  r.add("plugin:dialog|save", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto o = options<SaveOptions>(a);
    if (!o) return std::unexpected(o.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    return path_or_null(s.dialogs->save(o->dialog));
  });
  r.add("plugin:dialog|message", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto d = message_args(a);
    if (!d) return std::unexpected(d.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    s.dialogs->message(*d);
    return Json(nullptr);
  });
  for (auto [name, question] :
       {std::pair{"plugin:dialog|ask", Question::yes_no}, {"plugin:dialog|confirm", Question::ok_cancel}}) {
    r.add(name, RunOn::main_thread, [&s, needs_display, question](const Args& a) -> CommandResult {
      auto d = message_args(a);
      if (!d) return std::unexpected(d.error());
      if (auto no = needs_display()) return std::unexpected(*no);
      return s.dialogs->ask(*d, question);
    });
  }
}

}  // namespace core::shell::detail
