#pragma once
// What an application hands the shell at start: plain data, compiled into the
// program and never changed at run time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/permissions.hpp"

namespace core::shell {

struct Identity {
  std::string product_name;  // also the executable's name and the default window title
  std::string version;       // semantic version; the updater compares offers with it
  std::string identifier;    // "com.tindleworks.pellmoor"
  std::string package_name;
  std::string description;
  std::vector<std::string> authors;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

enum class TitleBarStyle { visible, overlay };

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page = "index.html";  // path in the embedded assets
  Size size{800, 600};
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  std::optional<Position> position;  // none: the window system places it
  bool centered = false;
  bool resizable = true;
  bool visible = true;  // shown as soon as it is created
  bool focus = true;    // takes the focus when shown
  bool focusable = true;
  bool decorations = true;
  bool transparent = false;
  TitleBarStyle title_bar = TitleBarStyle::visible;
  bool hidden_title = false;
  bool shadow = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  // Files dragged from other programs onto the page reach it as the event
  // window:file-drop instead of WebKit's own drop (desktop/file_drop.hpp).
  bool drag_drop = true;
  // The page's address carries the window's label beside its token
  // (#token=<token>&label=<label>): a page granted no shell command still
  // learns which window it is in.
  bool label_in_address = false;
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool accept_first_mouse = false;
};

// Self-update: where offers come from and the key they must be signed with.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  // Base64 of a two-line minisign public-key file (comment line, key line).
  std::string pubkey;
};

// One file of the interface build, Brotli-compressed, embedded in the program.
struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view brotli;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  PermissionConfig permissions;
  std::optional<UpdaterConfig> updater;
  std::vector<Asset> assets;
  std::optional<std::string> dev_url;  // development builds load the page from here
  // How long the sockets' threads look for more work before they sleep
  // (net::Runtime): for an application whose clients wait on each answer.
  std::chrono::microseconds io_linger{0};
};

}  // namespace core::shell
