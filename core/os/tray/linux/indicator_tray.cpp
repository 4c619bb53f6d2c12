/*
 * Shows the tray through an app indicator, which takes its icon as a file path and its menu as a
 * GTK menu. Setting an icon writes a new PNG and then drops the previous one; setting a menu
 * refills the same GTK menu from `items_`. A click travels from the widget through `activated` to
 * the stored callback, using an id pointer that leads into `items_`. GTK must be initialised
 * before a tray is made.
 */
#include "core/os/tray/linux/indicator_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include "core/base/files.hpp"

namespace core::os {
namespace {

class IndicatorTray final : public Tray {
 public:
  IndicatorTray(const std::string& id, std::filesystem::path icon_dir)
      : icon_dir_(std::move(icon_dir)),
        indicator_(app_indicator_new(id.c_str(), "application-x-executable",
                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS)) {
    // An indicator is only shown once it has a menu.
    menu_ = GTK_MENU(gtk_menu_new());
    // A new menu has a floating reference; sinking it makes this object an owner, so `menu_` stays
    // valid until the destructor releases it.
    g_object_ref_sink(menu_);
    app_indicator_set_menu(indicator_, menu_);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  ~IndicatorTray() override {
    // Hides the indicator first and lets go of it before the menu it shows is destroyed. Our own
    // reference keeps `menu_` valid through the destroy until the last unref.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }

  Status set_icon(std::string_view png) override {
    if (!is_png(png)) return fail("tray icon: not a PNG image");
    if (auto made = files::create_dirs(icon_dir_); !made) return fail("tray icon", made.error());
    ::chmod(icon_dir_.c_str(), 0700);
    // A new name for every image: the indicator host caches by file name.
    // Hosts recolour an icon whose name ends in "-symbolic" as the panel's text.
    auto file = icon_dir_ / ("tray-icon-" + std::to_string(++icon_serial_) + (symbolic_ ? "-symbolic" : "") + ".png");
    // Failing here leaves the previous icon in place, file and all; only the serial number has
    // moved on.
    if (auto written = files::write_atomic(file, png, 0600); !written) return fail("tray icon", written.error());
    // The indicator is pointed at the new file before the old one is deleted, so its current path
    // does not name a removed file. For example, `tray-icon-1.png` goes only after
    // `tray-icon-2.png` is set.
    app_indicator_set_icon_full(indicator_, file.c_str(), "");
    if (!last_icon_.empty()) std::filesystem::remove(last_icon_);
    last_icon_ = file;
    return {};
  }

  // Only changes the name of the next file, so it has to be called before `set_icon` to affect
  // that image.
  void set_icon_as_template(bool is_template) override { symbolic_ = is_template; }

  // Indicators have no tooltip; their title is what hosts show instead.
  void set_tooltip(const std::string& text) override { app_indicator_set_title(indicator_, text.c_str()); }

  void set_menu(std::vector<TrayItem> items) override {
    // The old widgets go before `items_` is replaced, because they hold pointers to its id
    // strings.
    gtk_container_foreach(GTK_CONTAINER(menu_), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
    items_ = std::move(items);
    for (const auto& item : items_) {
      GtkWidget* widget = item.is_separator() ? gtk_separator_menu_item_new()
                                              : gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      if (!item.is_separator()) {
        // Points into `items_`, not at a copy, which works because the loop takes items by
        // reference and the vector stays unchanged as long as these widgets exist.
        g_object_set_data(G_OBJECT(widget), "tray-item", const_cast<std::string*>(&item.id));
        g_signal_connect(widget, "activate", G_CALLBACK(&IndicatorTray::activated), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(GTK_WIDGET(menu_));
    app_indicator_set_menu(indicator_, menu_);
  }

  void on_item(OnItem callback) override { on_item_ = std::move(callback); }

 private:
  static void activated(GtkMenuItem* widget, gpointer self) {
    auto* tray = static_cast<IndicatorTray*>(self);
    auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), "tray-item"));
    // The callback may replace the menu (and with it `*id`): hand it a copy.
    if (id && tray->on_item_) tray->on_item_(std::string(*id));
  }

  std::filesystem::path icon_dir_;
  std::filesystem::path last_icon_;
  unsigned icon_serial_ = 0;
  bool symbolic_ = false;
  AppIndicator* indicator_;
  GtkMenu* menu_ = nullptr;
  // Owns the id strings the menu widgets point to, so changing it outside `set_menu` would leave
  // them dangling.
  std::vector<TrayItem> items_;
  OnItem on_item_;
};

}  // namespace

std::unique_ptr<Tray> make_indicator_tray(const std::string& id, std::filesystem::path icon_dir) {
  return std::make_unique<IndicatorTray>(id, std::move(icon_dir));
}

}  // namespace core::os
