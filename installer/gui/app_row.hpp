#pragma once
// One row of the list: the entry's icon, its name and subtitle, and a mark
// for its install status.

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "installer/catalogue.hpp"
#include "installer/gui/drawing.hpp"
#include "installer/install_state.hpp"

namespace belmorix_installer {

// The entry's icon read at 38 x 38 from where icon_source() points; none
// when there is nothing there that reads as an image.
GdkPixbuf* load_row_icon(const AppEntry& entry, const std::optional<std::filesystem::path>& resource_dir);

class AppRow {
 public:
  AppRow(const AppEntry& app, AppInstallStatus status, const std::optional<std::filesystem::path>& resource_dir);
  ~AppRow();
  AppRow(const AppRow&) = delete;
  AppRow& operator=(const AppRow&) = delete;

  GtkWidget* widget() const { return root_; }
  void set_status(AppInstallStatus status);

 private:
  const AppEntry& app_;
  GdkPixbuf* icon_ = nullptr;
  GtkWidget* root_ = nullptr;
  GtkWidget* indicator_ = nullptr;  // a stack with one page per status
  GtkWidget* spinner_ = nullptr;
};

}  // namespace belmorix_installer
