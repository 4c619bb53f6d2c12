#pragma once
// The installer's one window: the suite's header, a row per catalogue entry
// and a footer whose caption and buttons follow the install state.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "installer/gui/app_row.hpp"
#include "installer/install_manager.hpp"

namespace belmorix_installer {

inline constexpr const char* kWindowTitle = "Belmorix Suite";
inline constexpr int kWindowWidth = 460;

class InstallerWindow {
 public:
  // `quit` ends the program (after "Launch Pellmoor" or the window's close).
  InstallerWindow(InstallManager& manager, std::function<void()> quit);
  ~InstallerWindow();
  InstallerWindow(const InstallerWindow&) = delete;
  InstallerWindow& operator=(const InstallerWindow&) = delete;

  void show();

 private:
  GtkWidget* header();
  GtkWidget* list();
  GtkWidget* footer();
  void show_state(const InstallState& state);
  void show_status(const AppEntry& entry, AppInstallStatus status);
  void open_applications();
  void launch_pellmoor();

  InstallManager& manager_;
  std::function<void()> quit_;
  GtkWidget* window_ = nullptr;
  GdkPixbuf* suite_icon_ = nullptr;
  std::vector<std::unique_ptr<AppRow>> rows_;
  GtkWidget* failure_ = nullptr;
  GtkWidget* caption_ = nullptr;
  GtkWidget* buttons_ = nullptr;  // a stack: "install" or "done"
  GtkWidget* install_button_ = nullptr;
  GtkWidget* install_label_ = nullptr;
  GtkWidget* launch_button_ = nullptr;
};

}  // namespace belmorix_installer
