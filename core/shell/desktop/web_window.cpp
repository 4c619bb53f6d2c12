/*
 * Puts a WebKit view into a GTK window and offers the pair as one Window. The constructor builds
 * and configures both widgets, connects the signals, starts the page and shows the window last, if
 * it is to be shown. GTK and WebKit call back through static functions that receive the object as
 * `self` and decide by what `setup_` holds. destroy() cuts those connections and clears both
 * pointers; from then on, calls that need the window do nothing or answer with false, an empty
 * text or an error. Everything here belongs on the GTK main thread.
 */
#include "core/shell/desktop/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/shell/desktop/context_menu.hpp"
#include "core/shell/desktop/file_drop_target.hpp"
#include "core/shell/desktop/navigation.hpp"

namespace core::shell {
namespace {

class WebWindow final : public Window {
 public:
  explicit WebWindow(WebWindowSetup setup) : setup_(std::move(setup)) {
    const WindowConfig& c = setup_.config;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Whether the view keeps its data in memory only can be set just at construction, so it is
    // passed here and not in configure_view().
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-ephemeral", c.incognito, nullptr));
    configure_view();
    // Needs the view to exist already: a fixed size and a transparent background are set on it.
    configure_window(c);
    // The window takes over the view's floating reference, so destroying the window also releases
    // the view.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Showing the window later does not show its children, so the view is shown by itself.
    gtk_widget_show(GTK_WIDGET(view_));
    // Connected before the load starts, so that the first navigation is judged like any other. The
    // handlers hold a bare `this`, which is why destroy() must disconnect them.
    g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebWindow::on_state), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
    if (c.drag_drop && setup_.files_dropped) take_file_drops(GTK_WIDGET(view_), setup_.files_dropped);
    // The page loads and runs from the start, shown or not.
    webkit_web_view_load_uri(view_, setup_.url.c_str());
    // Both requests may be made before the window is shown; GTK remembers them and applies them
    // when it appears.
    if (c.maximized) gtk_window_maximize(window_);
    if (c.fullscreen) gtk_window_fullscreen(window_);
    if (c.visible) gtk_widget_show(GTK_WIDGET(window_));
  }

  ~WebWindow() override { destroy(); }

  const std::string& label() const override { return setup_.config.label; }

  void show() override {
    if (!window_) return;
    gtk_widget_show(GTK_WIDGET(window_));
    // A window that was minimized would otherwise stay so, as showing it does not restore it.
    gtk_window_deiconify(window_);
  }
  void hide() override {
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  }
  void set_focus() override {
    // Presenting also shows a hidden window and restores a minimized one, besides asking for the
    // focus.
    if (window_) gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  }
  void minimize() override {
    if (window_) gtk_window_iconify(window_);
  }
  void unminimize() override {
    if (window_) gtk_window_deiconify(window_);
  }
  void maximize() override {
    if (window_) gtk_window_maximize(window_);
  }
  void unmaximize() override {
    if (window_) gtk_window_unmaximize(window_);
  }
  void start_dragging() override {
    if (!window_) return;
    // The request arrives as a command without a mouse event, so the pointer's place on the screen
    // is asked from the device. The drag is started as if button 1 were held there.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
  }

  // Tells whether the window is set to be shown, not whether it can be seen: a minimized window
  // still counts as visible.
  bool is_visible() const override { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
  bool is_focused() const override { return window_ && gtk_window_is_active(window_); }
  bool is_maximized() const override { return window_ && gtk_window_is_maximized(window_); }
  // GTK 3 has no query for this, so on_state() keeps the flag up to date.
  bool is_minimized() const override { return window_ && minimized_; }

  std::string title() const override {
    // GTK gives null for a window without a title, and a std::string may not be built from null.
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    return t ? t : "";
  }
  void set_title(const std::string& title) override {
    if (window_) gtk_window_set_title(window_, title.c_str());
  }
  void set_size(Size size) override {
    if (!window_) return;
    // A window that cannot be resized takes its size from the view's request.
    if (setup_.config.resizable)
      gtk_window_resize(window_, size.width, size.height);
    else
      gtk_widget_set_size_request(GTK_WIDGET(view_), size.width, size.height);
  }
  void set_always_on_top(bool on_top) override {
    if (window_) gtk_window_set_keep_above(window_, on_top);
  }

  Status popup_menu(const std::vector<os::MenuItem>& items, OnMenuItem on_item) override {
    if (!window_) return fail("the window is closed");
    return popup_context_menu(GTK_WIDGET(window_), items, std::move(on_item));
  }

  void destroy() override {
    if (!window_) return;
    // The handlers go first, so that nothing fired during the destruction can call back into this
    // object. Clearing the pointers makes a second call harmless, which happens when the
    // destructor follows an explicit destroy().
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
  void configure_view() {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
  }

  void configure_window(const WindowConfig& c) {
    gtk_window_set_title(window_, setup_.title.c_str());
    if (c.resizable) {
      gtk_window_set_default_size(window_, c.size.width, c.size.height);
    } else {
      gtk_widget_set_size_request(GTK_WIDGET(view_), c.size.width, c.size.height);
    }
    gtk_window_set_resizable(window_, c.resizable);
    GdkGeometry hints{};
    // GTK reads only the limits whose bit is in the mask. With a minimum of 300x200 and no
    // maximum, the zero maximum in `hints` is ignored and does not shrink the window; with neither
    // limit the call is left out.
    int mask = 0;
    if (c.min_size) {
      hints.min_width = c.min_size->width;
      hints.min_height = c.min_size->height;
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (c.max_size) {
      hints.max_width = c.max_size->width;
      hints.max_height = c.max_size->height;
      mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask) gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    gtk_window_set_decorated(window_, c.decorations);
    gtk_window_set_deletable(window_, c.closable);
    gtk_window_set_keep_above(window_, c.always_on_top);
    gtk_window_set_keep_below(window_, c.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window_, c.skip_taskbar);
    gtk_window_set_skip_pager_hint(window_, c.skip_taskbar);
    // This decides whether the window may take the keyboard focus at all, the next line only
    // whether it asks for it when it appears.
    gtk_window_set_accept_focus(window_, c.focusable);
    gtk_window_set_focus_on_map(window_, c.focus);
    if (c.visible_on_all_workspaces) gtk_window_stick(window_);
    // A given position wins over centring. With neither, the window manager chooses the place.
    if (c.position)
      gtk_window_move(window_, c.position->x, c.position->y);
    else if (c.centered)
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    // The visual must be chosen before the window is realized, and the constructor shows the
    // window only after this.
    if (c.transparent) make_transparent();
  }

  // An RGBA visual where the screen composites, and a clear page background.
  void make_transparent() {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    // Keeps GTK from painting the theme's background behind the page, which would cover the
    // transparency.
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    // The decision may destroy this object: keep what is needed on the stack.
    auto decide = w->setup_.close_requested;
    std::string label = w->setup_.config.label;
    if (decide) decide(label);
    // TRUE also keeps GTK's default handler from running; that would destroy the widget behind
    // this object's back and leave `window_` dangling. Without a callback, the close request
    // therefore has no effect.
    return TRUE;  // closing, if decided, has already happened
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    // The whole new state is looked at, so the flag is cleared on restoring as well as set on
    // minimizing. FALSE lets other handlers see the event.
    static_cast<WebWindow*>(self)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;  // responses: WebKit's own handling
    auto* w = static_cast<WebWindow*>(self);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // True for a clicked link or a request for a new window. Redirects, script navigation and
    // loads started by the application count as not followed.
    const bool followed =
        new_window || webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // Each case either uses or ignores the decision, which is what allows the TRUE below: it tells
    // WebKit that the matter is settled and its default must not run.
    switch (judge_navigation(w->setup_.origin, uri, followed)) {
      case NavigationVerdict::load:
      case NavigationVerdict::frame_only:
        // The application opens its own windows; a page cannot. A sub-frame's
        // load of another origin goes on; on_load_changed turns the main
        // frame back.
        if (new_window)
          webkit_policy_decision_ignore(decision);
        else
          webkit_policy_decision_use(decision);
        break;
      case NavigationVerdict::open_outside:
        // The view stays on its page; the address is handed to the callback, or simply dropped
        // when there is none.
        webkit_policy_decision_ignore(decision);
        if (w->setup_.open_outside) w->setup_.open_outside(uri);
        break;
      case NavigationVerdict::block:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  // Only the main frame's loads are reported here, and its new address is
  // known once the load is redirected or committed: a main-frame load that
  // left the bridge is stopped and the bridge's page loaded again.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_REDIRECTED && event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<WebWindow*>(self);
    const char* raw = webkit_web_view_get_uri(view);
    // Here frame_only counts as having left, unlike in on_decide_policy(), because this is known
    // to be the main frame. The load started below comes through here too and ends at this return
    // once its address is judged as `load`.
    if (judge_navigation(w->setup_.origin, raw ? raw : "", false) == NavigationVerdict::load) return;
    webkit_web_view_stop_loading(view);
    webkit_web_view_load_uri(view, w->setup_.url.c_str());
  }

  // Kept whole because the callbacks need the origin, the address and the handlers for as long as
  // the window lives.
  WebWindowSetup setup_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool minimized_ = false;
};

}  // namespace

std::unique_ptr<Window> make_web_window(WebWindowSetup setup) { return std::make_unique<WebWindow>(std::move(setup)); }

}  // namespace core::shell
