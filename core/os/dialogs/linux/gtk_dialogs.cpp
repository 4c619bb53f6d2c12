#include <gtk/gtk.h>

#include <filesystem>

#include "core/os/dialogs/linux/gtk_dialogs.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes ownership
  }
}

// A folder starts the chooser there; a file preselects it (or, saving,
// suggests its name in its folder).
void start_at(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path) return;
  std::error_code ec;
  if (fs::is_directory(*path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  const fs::path p(*path);
  if (saving) {
    if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else {
    gtk_file_chooser_set_filename(chooser, path->c_str());
  }
}

GtkWidget* chooser_dialog(const std::optional<std::string>& title, GtkFileChooserAction action,
                          const char* accept) {
  return gtk_file_chooser_dialog_new(title ? title->c_str() : nullptr, nullptr, action, "_Cancel",
                                     GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

GtkWidget* message_box(const MessageDialog& d) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(d.kind), GTK_BUTTONS_NONE, "%s",
                                          d.message.c_str());
  if (d.title) gtk_window_set_title(GTK_WINDOW(box), d.title->c_str());
  return box;
}

class GtkDialogs final : public Dialogs {
 public:
  std::vector<std::string> open(const OpenDialog& d) override {
    GtkWidget* dialog = chooser_dialog(
        d.title, d.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, d.multiple);
    add_filters(chooser, d.filters);
    start_at(chooser, d.default_path, false);
    std::vector<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) chosen.emplace_back(static_cast<char*>(n->data));
      g_slist_free_full(names, g_free);
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

  std::optional<std::string> save(const SaveDialog& d) override {
    GtkWidget* dialog = chooser_dialog(d.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, d.filters);
    start_at(chooser, d.default_path, true);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* name = gtk_file_chooser_get_filename(chooser)) {
        chosen = name;
        g_free(name);
      }
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

  void message(const MessageDialog& d) override {
    GtkWidget* box = message_box(d);
    gtk_dialog_add_button(GTK_DIALOG(box), d.ok_label ? d.ok_label->c_str() : "OK", GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  }

  bool ask(const MessageDialog& d, Question question) override {
    const bool yes_no = question == Question::yes_no;
    GtkWidget* box = message_box(d);
    gtk_dialog_add_button(GTK_DIALOG(box), d.cancel_label ? d.cancel_label->c_str() : (yes_no ? "No" : "Cancel"),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), d.ok_label ? d.ok_label->c_str() : (yes_no ? "Yes" : "Ok"),
                          GTK_RESPONSE_OK);
    const bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(box);
    return yes;
  }
};

}  // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs() { return std::make_unique<GtkDialogs>(); }

}  // namespace core::os
