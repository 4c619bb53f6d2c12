// plugin:dialog|<op>: file choosers and message boxes.

#include "core/base/json_reader.hpp"
#include "core/shell/desktop/shell_command_groups.hpp"

namespace core::shell::detail {
namespace {

using json::Json;
using os::FileFilter;
using os::MessageDialog;
using os::MessageKind;
using os::OpenDialog;
using os::SaveDialog;

// One entry that is not a string fails the whole list: ["png", 3] gives an error, not a shorter
// list. An empty array is accepted.
Result<std::vector<std::string>> read_extensions(const Json& list) {
  if (!list.is_array()) return fail("expected a sequence of strings");
  std::vector<std::string> out;
  for (const auto& e : list) {
    if (!e.is_string()) return fail("expected a sequence of strings");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The filters' list arrives as one value; each entry is read strictly.
Result<std::vector<FileFilter>> read_filters(const Json& list) {
  using json::field;
  // Built on the first call and shared by later ones; the extensions go through read_extensions(),
  // so its errors surface here too.
  static const json::RecordSchema<FileFilter> schema{
      "DialogFilter", {field("name", &FileFilter::name), field("extensions", &FileFilter::extensions, read_extensions)}};
  std::vector<FileFilter> out;
  if (!list.is_array()) return fail("expected a sequence");
  for (const auto& item : list) {
    // The schema reads nodes of the strict parser, not Json values, so each entry is written out
    // as text and parsed again. The first bad entry ends the read.
    auto node = json::parse_strict(json::compact(item));
    if (!node) return std::unexpected(node.error());
    auto filter = schema.read(*node);
    if (!filter) return std::unexpected(filter.error());
    out.push_back(std::move(*filter));
  }
  return out;
}

const json::RecordSchema<OpenDialog>& open_schema() {
  using json::field;
  using T = OpenDialog;
  // A function-local static, built on first use; handlers borrow it by reference for each call.
  static const json::RecordSchema<T> s{"OpenDialogOptions",
                                       {field("title", &T::title),
                                        field("defaultPath", &T::default_path),
                                        field("directory", &T::directory).optional(),
                                        field("multiple", &T::multiple).optional(),
                                        field("filters", &T::filters, read_filters).optional()}};
  return s;
}

const json::RecordSchema<SaveDialog>& save_schema() {
  using json::field;
  using T = SaveDialog;
  static const json::RecordSchema<T> s{"SaveDialogOptions",
                                       {field("title", &T::title),
                                        field("defaultPath", &T::default_path),
                                        field("filters", &T::filters, read_filters).optional()}};
  return s;
}

// `options` may be left out: every field of it is optional.
template <class T>
Decoded<T> options(const Args& a, const json::RecordSchema<T>& schema) {
  // Read loosely first, just to tell a missing value from a given one. A missing one yields T with
  // its defaults, and a given one is read again through the schema, where its errors are found.
  auto given = a.optional<Json>("options");
  if (!given) return std::unexpected(given.error());
  if (!*given) return T{};
  return a.required_record("options", schema);
}

// The order must follow MessageKind, because message_args() casts the index straight to the enum:
// "warning" is index 1 and becomes the enumerator with value 1.
constexpr std::string_view kKinds[] = {"info", "warning", "error"};
constexpr VariantSchema kKindSchema{"MessageDialogKind", kKinds};

// Only `message` is required. Without `kind` the dialog keeps the default that MessageDialog gives
// it.
Decoded<MessageDialog> message_args(const Args& a) {
  MessageDialog d;
  auto message = a.required<std::string>("message");
  if (!message) return std::unexpected(message.error());
  d.message = *message;
  // Each pair joins a key to the member it fills, so another text option takes one more pair. The
  // first value of the wrong type ends the read.
  for (auto [key, field] : {std::pair{"title", &d.title}, {"okLabel", &d.ok_label}, {"cancelLabel", &d.cancel_label}}) {
    auto v = a.optional<std::string>(key);
    if (!v) return std::unexpected(v.error());
    *field = *v;
  }
  auto kind = a.optional<Json>("kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind) {
    auto index = a.required_variant("kind", kKindSchema);
    if (!index) return std::unexpected(index.error());
    d.kind = static_cast<MessageKind>(*index);
  }
  return d;
}

Json path_or_null(const std::optional<std::string>& path) { return path ? Json(*path) : Json(nullptr); }

}  // namespace

// The handlers keep a reference to `s`, so it must outlive them. Each one reads its arguments
// before it checks for a display, so a malformed call gets its argument error even when headless.
void add_dialog_commands(Registrar& r, ShellServices& s) {
  // Looks at s.dialogs on each call and returns the refusal text, or nothing when dialogs can be
  // shown. The handlers copy this lambda, since it is local to the function.
  auto needs_display = [&s]() -> std::optional<std::string> {
    if (s.dialogs) return std::nullopt;
    return std::string(kNoDisplayText);
  };
  r.add("plugin:dialog|open", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto o = options(a, open_schema());
    if (!o) return std::unexpected(o.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    auto chosen = s.dialogs->open(*o);
    // No choice is answered with null. Otherwise the shape follows `multiple`: one chosen file /a
    // comes back as "/a" without it and as ["/a"] with it.
    if (chosen.empty()) return Json(nullptr);
    if (!o->multiple) return chosen.front();
    return Json(chosen);
  });
  r.add("plugin:dialog|save", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto o = options(a, save_schema());
    if (!o) return std::unexpected(o.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    return path_or_null(s.dialogs->save(*o));
  });
  r.add("plugin:dialog|message", RunOn::main_thread, [&s, needs_display](const Args& a) -> CommandResult {
    auto d = message_args(a);
    if (!d) return std::unexpected(d.error());
    if (auto no = needs_display()) return std::unexpected(*no);
    s.dialogs->message(*d);
    return Json(nullptr);
  });
  // The two commands differ only in the question they pass on. It is captured by value, because
  // the loop variable is gone by the time a handler runs.
  for (auto [name, question] :
       {std::pair{"plugin:dialog|ask", os::Question::yes_no}, {"plugin:dialog|confirm", os::Question::ok_cancel}}) {
    r.add(name, RunOn::main_thread, [&s, needs_display, question](const Args& a) -> CommandResult {
      auto d = message_args(a);
      if (!d) return std::unexpected(d.error());
      if (auto no = needs_display()) return std::unexpected(*no);
      return s.dialogs->ask(*d, question);
    });
  }
}

}  // namespace core::shell::detail
