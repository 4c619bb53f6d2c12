/*
 * Builds the installer's window once, then keeps it in step with the install manager. The
 * constructor assembles header, rows and footer and only then registers an observer, which prints
 * each change as a progress line and passes it to show_state or show_status. Clicks go the other
 * way: Install calls the manager, while the two buttons of the finished state open the destination
 * folder or launch the hub and quit. Widgets belong to the GTK window; the rows and the suite icon
 * are held here and released in a fixed order by the destructor.
 */
#include "installer/gui/installer_window.hpp"

#include <thread>

#include "core/os/opener/linux/xdg_opener.hpp"
#include "installer/gui/styled_label.hpp"
#include "installer/progress_lines.hpp"

namespace belmorix_installer {
namespace {

constexpr int kSuiteIconSize = 80;
// Also the margin of the drawing area around the tile, so it has to leave room for the drop: the
// widest ring ends at 12 + 4 - 6 + 92 = 102 of the 104 pixels available.
constexpr int kShadowBlur = 12;
constexpr int kShadowDrop = 4;

// The window is exactly as wide as its content: no frame of the toolkit's
// own around it (the close button stays in the bar).
constexpr const char* kStyle = R"(
window.installer decoration, window.installer.solid-csd decoration { margin: 0; padding: 0; border-width: 0; box-shadow: none; border-radius: 0; }
headerbar.installer { background: @theme_bg_color; border: none; box-shadow: none; min-height: 0; padding: 0 6px; }
separator.section { opacity: 0.2; }
separator.row { opacity: 0.4; }
label.row-name { font-size: 13px; font-weight: 500; }
label.row-subtitle { font-size: 12px; }
label.suite-title { font-size: 20px; font-weight: 600; }
label.suite-subtitle { font-size: 13px; }
label.caption { font-size: 11px; }
label.failure { color: #ff3b30; }
button.large { padding: 5px 14px; font-size: 13px; }
)";

GtkWidget* separator(const char* kind, int indent) {
  GtkWidget* line = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_style_context_add_class(gtk_widget_get_style_context(line), kind);
  gtk_widget_set_margin_start(line, indent);
  return line;
}

void add_class(GtkWidget* widget, const char* name) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

// The suite icon with its shadow: soft rings of black below the tile.
gboolean paint_suite_icon(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* icon = static_cast<GdkPixbuf*>(data);
  const double size = kSuiteIconSize, radius = 18;
  // Six passes, i = 12, 10 ... 2, from a 92 pixel square down to 82, each black at 0.3 / 6 = 0.05
  // opacity. They overlap, so the shadow is darkest close to the tile and fades outwards.
  for (int i = kShadowBlur; i > 0; i -= 2) {
    rounded_rect(cr, kShadowBlur - i / 2.0, kShadowBlur + kShadowDrop - i / 2.0, size + i, size + i, radius + i / 2.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3 / (kShadowBlur / 2.0));
    cairo_fill(cr);
  }
  // From here on the origin is the tile's own corner, inside the frame left for the shadow.
  cairo_translate(cr, kShadowBlur, kShadowBlur);
  // The icon is null without a resource folder or when its file did not load; the tile is then
  // drawn in code at the same size.
  if (!icon) {
    draw_suite_tile(cr, size, radius);
    return TRUE;
  }
  // The clip rounds the corners of the square image. It comes after the shadow, which would
  // otherwise be cut off too.
  rounded_rect(cr, 0, 0, size, size, radius);
  cairo_clip(cr);
  gdk_cairo_set_source_pixbuf(cr, icon, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

// Connects a button to a member function without arguments. The object is held by plain pointer,
// so it must outlive the button's last click.
template <class F>
void on_clicked(GtkWidget* button, F* self, void (F::*action)()) {
  // A member function pointer does not fit into GLib's single data pointer, so it travels with its
  // object in a heap block. The signal closure owns that block and deletes it when the handler
  // goes away with the button.
  struct Call {
    F* self;
    void (F::*action)();
  };
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer d) {
                          auto* call = static_cast<Call*>(d);
                          (call->self->*call->action)();
                        }),
                        new Call{self, action}, [](gpointer d, GClosure*) { delete static_cast<Call*>(d); },
                        GConnectFlags(0));
}

GtkWidget* prominent_button(GtkWidget* label) {
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(button), label);
  add_class(button, "suggested-action");
  add_class(button, "large");
  // GTK requires this flag before show_state may make the button the window's default.
  gtk_widget_set_can_default(button, TRUE);
  return button;
}

}  // namespace

// The order matters: header(), list() and footer() create the widgets and rows that the observer's
// callbacks use, so the observer is set last. The manager is held by reference and must outlive
// the window.
InstallerWindow::InstallerWindow(InstallManager& manager, std::function<void()> quit)
    : manager_(manager), quit_(std::move(quit)) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the style stays in force after this one
  // is given up.
  g_object_unref(css);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  add_class(window_, "installer");
  // A title bar of the window's own colour with its close button and no title.
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  // An empty box in the title's place keeps the bar blank, while the title set below still names
  // the window to the desktop.
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  add_class(bar, "installer");
  gtk_window_set_titlebar(GTK_WINDOW(window_), bar);
  gtk_window_set_title(GTK_WINDOW(window_), kWindowTitle);
  // Returning TRUE stops GTK from destroying the window on close, so window_ stays valid until the
  // destructor. The handler keeps the address of quit_, which is one reason the object cannot be
  // copied.
  g_signal_connect_data(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                          (*static_cast<std::function<void()>*>(d))();
                          return TRUE;
                        }),
                        &quit_, nullptr, GConnectFlags(0));

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(content, kWindowWidth, -1);
  gtk_box_pack_start(GTK_BOX(content), header(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), separator("section", 0), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), list(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), separator("section", 0), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), footer(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content);

  // Both callbacks capture this, which is why the destructor clears the observer. The manager
  // calls them in the middle of its own work, and the progress line goes out before the widgets
  // change.
  manager_.set_observer({.state_changed =
                             [this](const InstallState& state) {
                               print_state(state);
                               show_state(state);
                             },
                         .status_changed =
                             [this](const AppEntry& entry, AppInstallStatus status) {
                               print_status(entry, status);
                               show_status(entry, status);
                             }});
}

// The observer goes first, so that no later change reaches widgets that are gone. The suite icon
// goes last, because the draw handler holds a bare pointer to it for as long as the window exists.
InstallerWindow::~InstallerWindow() {
  manager_.set_observer({});
  rows_.clear();
  if (window_) gtk_widget_destroy(window_);
  if (suite_icon_) g_object_unref(suite_icon_);
}

void InstallerWindow::show() {
  gtk_widget_show_all(window_);
  // Has to follow show_all, which makes every child visible, the empty failure label included;
  // this call hides that again. A stack also switches only to a child that is already visible.
  show_state(manager_.state());
}

GtkWidget* InstallerWindow::header() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  // Loaded before the draw signal is connected, because the handler is given the pointer's value
  // at that moment. A failed load leaves null, and the drawn tile appears instead.
  if (const auto& resources = manager_.places().resource_dir)
    suite_icon_ = gdk_pixbuf_new_from_file_at_scale((*resources / "suite-icon.png").c_str(), kSuiteIconSize,
                                                    kSuiteIconSize, FALSE, nullptr);
  GtkWidget* icon = gtk_drawing_area_new();
  // Room for the shadow around the tile; the tile itself has 28 pt above it.
  const int framed = kSuiteIconSize + 2 * kShadowBlur;
  gtk_widget_set_size_request(icon, framed, framed);
  gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
  // 16 pixels of margin and the 12 of the shadow's frame add up to the 28 above the tile.
  gtk_widget_set_margin_top(icon, 28 - kShadowBlur);
  g_signal_connect(icon, "draw", G_CALLBACK(paint_suite_icon), suite_icon_);
  gtk_box_pack_start(GTK_BOX(box), icon, FALSE, FALSE, 0);

  GtkWidget* title = styled_label("Belmorix Suite", "suite-title");
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  GtkWidget* subtitle = styled_label("Six apps that upgrade your AI workflow.", "suite-subtitle");
  add_class(subtitle, "dim-label");
  gtk_widget_set_margin_bottom(subtitle, 20);
  gtk_box_pack_start(GTK_BOX(box), subtitle, FALSE, FALSE, 0);
  return box;
}

GtkWidget* InstallerWindow::list() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_margin_top(box, 4);
  gtk_widget_set_margin_bottom(box, 4);
  const auto& apps = manager_.apps();
  for (const auto& entry : apps) {
    // Rows are added in catalogue order, one per entry; show_status relies on a row having the
    // same index as its entry.
    rows_.push_back(std::make_unique<AppRow>(entry, manager_.status_of(entry), manager_.places().resource_dir));
    gtk_box_pack_start(GTK_BOX(box), rows_.back()->widget(), FALSE, FALSE, 0);
    // A line goes between rows but not under the last one, which is recognised by its id.
    if (entry.id != apps.back().id) gtk_box_pack_start(GTK_BOX(box), separator("row", 64), FALSE, FALSE, 0);
  }
  return box;
}

GtkWidget* InstallerWindow::footer() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_widget_set_margin_top(box, 22);
  gtk_widget_set_margin_bottom(box, 22);

  // Starts empty and is hidden by show_state unless the install has failed.
  failure_ = styled_label("", "caption");
  add_class(failure_, "failure");
  gtk_label_set_line_wrap(GTK_LABEL(failure_), TRUE);
  gtk_label_set_justify(GTK_LABEL(failure_), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(failure_), 1);  // wraps at the width it is given
  gtk_widget_set_margin_start(failure_, 24);
  gtk_widget_set_margin_end(failure_, 24);
  gtk_box_pack_start(GTK_BOX(box), failure_, FALSE, FALSE, 0);

  caption_ = styled_label("", "caption");
  add_class(caption_, "dim-label");
  gtk_box_pack_start(GTK_BOX(box), caption_, FALSE, FALSE, 0);

  buttons_ = gtk_stack_new();
  // The stack takes the size of the child it shows, so the wider pair of buttons does not stretch
  // the single one.
  gtk_stack_set_homogeneous(GTK_STACK(buttons_), FALSE);
  gtk_widget_set_halign(buttons_, GTK_ALIGN_CENTER);
  install_label_ = gtk_label_new("Install Suite");
  gtk_widget_set_size_request(install_label_, 180, -1);
  install_button_ = prominent_button(install_label_);
  // Bound straight to the manager, whose install() only queues the run, so the click handler
  // returns before any copying begins.
  on_clicked(install_button_, &manager_, &InstallManager::install);
  gtk_stack_add_named(GTK_STACK(buttons_), install_button_, "install");

  GtkWidget* done = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_valign(done, GTK_ALIGN_CENTER);
  GtkWidget* open = gtk_button_new_with_label("Open Applications");
  add_class(open, "large");
  on_clicked(open, this, &InstallerWindow::open_applications);
  gtk_box_pack_start(GTK_BOX(done), open, FALSE, FALSE, 0);
  GtkWidget* launch_label = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(launch_label), gtk_image_new_from_icon_name("go-next-symbolic", GTK_ICON_SIZE_BUTTON),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(launch_label), gtk_label_new("Launch Pellmoor"), FALSE, FALSE, 0);
  launch_button_ = prominent_button(launch_label);
  on_clicked(launch_button_, this, &InstallerWindow::launch_pellmoor);
  gtk_box_pack_start(GTK_BOX(done), launch_button_, FALSE, FALSE, 0);
  gtk_stack_add_named(GTK_STACK(buttons_), done, "done");
  gtk_box_pack_start(GTK_BOX(box), buttons_, FALSE, FALSE, 0);
  return box;
}

// Sets every state-dependent widget anew from the given state, so it does not matter which state
// was shown before. After a failure the button reads "Install Suite" and is enabled again, and a
// click starts a new run from the first entry.
void InstallerWindow::show_state(const InstallState& state) {
  using Kind = InstallState::Kind;
  const bool failed = state.kind() == Kind::failed, done = state.kind() == Kind::done;
  gtk_label_set_text(GTK_LABEL(failure_), failed ? state.message().c_str() : "");
  gtk_widget_set_visible(failure_, failed);
  const std::string caption = destination_caption(done, manager_.places().destination);
  gtk_label_set_text(GTK_LABEL(caption_), caption.c_str());

  gtk_stack_set_visible_child_name(GTK_STACK(buttons_), done ? "done" : "install");
  const bool installing = state.kind() == Kind::installing;
  gtk_label_set_text(GTK_LABEL(install_label_), installing ? "Installing\u2026" : "Install Suite");
  // Disabled while a run is under way, so that a second click cannot start another one alongside
  // it.
  gtk_widget_set_sensitive(install_button_, !installing);
  // The prominent button is the default one: Enter installs, and at the end
  // launches the hub.
  GtkWidget* prominent = done ? launch_button_ : install_button_;
  // During a run the install button is insensitive and cannot take the focus, so the default is
  // left as it was. It is set again once the state is failed or done.
  if (gtk_widget_get_sensitive(prominent)) {
    gtk_window_set_default(GTK_WINDOW(window_), prominent);
    gtk_widget_grab_focus(prominent);
  }
}

// Finds the row by the entry's id; an id that is not in the catalogue changes nothing.
void InstallerWindow::show_status(const AppEntry& entry, AppInstallStatus status) {
  const auto& apps = manager_.apps();
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (apps[i].id == entry.id) rows_[i]->set_status(status);
}

// The folder is copied into the thread, which touches neither the window nor the manager and may
// therefore outlive both. The result of opening is dropped.
void InstallerWindow::open_applications() {
  // The opener may wait for its program; the window keeps drawing meanwhile.
  std::thread([folder = manager_.places().destination] { (void)core::os::XdgOpener().open_path(folder); }).detach();
}

void InstallerWindow::launch_pellmoor() {
  manager_.launch_pellmoor();
  // Quitting straight away is fine for the hub, which was started in its own session and is not
  // waited for.
  quit_();
}

}  // namespace belmorix_installer
