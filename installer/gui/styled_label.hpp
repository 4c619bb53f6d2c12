#pragma once
// A label of plain text (never read as markup) styled by a class of the
// window's style sheet.

#include <gtk/gtk.h>

#include <string>

namespace belmorix_installer {

inline GtkWidget* styled_label(const std::string& text, const char* style_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
  return label;
}

}  // namespace belmorix_installer
