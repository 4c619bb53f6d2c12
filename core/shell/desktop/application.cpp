/*
 * Runs an application's whole life inside run(): it builds one Running object, brings the services
 * up in the order they depend on each other, blocks in the main loop and then takes them down by
 * hand. Running exists just for that time, and the callbacks handed out on the way reach it
 * through running_, so most accessors need a run in progress. Second launches and the quit and
 * restart commands are posted to the main executor. quit() stores the exit code and stops
 * whichever loop was chosen; run() reads the code near the end of the teardown.
 */
#include "core/shell/desktop/application.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/base/log.hpp"
#include "core/os/autostart/linux/xdg_autostart.hpp"
#include "core/os/opener/linux/xdg_opener.hpp"
#include "core/os/tray/fake/recording_tray.hpp"
#include "core/shell/bridge.hpp"
#include "core/shell/desktop/file_drop.hpp"
#include "core/shell/desktop/headless_window.hpp"
#include "core/shell/desktop/quit_signals.hpp"
#include "core/shell/desktop/shell_commands.hpp"
#include "core/shell/desktop/toolkit.hpp"
#include "core/shell/relaunch.hpp"

namespace core::shell {
namespace {

constexpr std::string_view kHeadlessFlag = "--headless";
// How long the end waits for the answers still being written.
constexpr std::chrono::milliseconds kAnswerDrain{1000};

// An empty variable counts as unset. True says only that a display is named; opening it can still
// fail in run().
bool display_present() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The error_code overload keeps a deleted working directory from throwing; the launch then carries
// an empty string.
std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

// Members are destroyed in reverse order of declaration, so an early running_.reset() drops the
// bridge before the dispatcher, and the dispatcher before the relay, permissions, task pool and
// main executor it was built from. Keep that order when adding members.
struct Application::Running {
  explicit Running(const AppConfig& config)
      : log(config.identity.package_name.empty() ? "shell" : config.identity.package_name) {}

  core::log::Logger log;
  Toolkit* toolkit = nullptr;  // the desktop toolkit, when windows are shown
  std::unique_ptr<Executor> main;
  MainLoop* loop = nullptr;  // the headless loop, when `main` is one
  std::unique_ptr<TaskPool> tasks;
  std::shared_ptr<net::Runtime> io;
  std::unique_ptr<InstanceGuard> instance;
  PermissionTable permissions;
  EventRelay events;  // to the bridge once it runs
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<BridgeServer> bridge;
  std::string origin;
  os::XdgOpener opener;
  os::XdgAutostart autostart;
  std::unique_ptr<os::Notifier> notifier;
  std::unique_ptr<os::Dialogs> dialogs;
  std::optional<HttpFetcher> fetcher;
  // Holds raw pointers into the neighbouring members, and registered commands refer to this object
  // itself, so it must stay in place while commands can run.
  ShellServices services;
  WindowSet windows;
  std::unique_ptr<os::Tray> tray;
  std::unique_ptr<os::Clipboard> clipboard;
  std::unique_ptr<QuitSignals> signals;
  // Atomic because quit() may come from any thread while run() reads the value on the main one.
  std::atomic<int> exit_code{0};
  std::atomic<bool> restart{false};
};

Application::Application(AppConfig config, CommandRegistry commands)
    : config_(std::move(config)), commands_(std::move(commands)) {}

// Defined here, where Running is a complete type, because unique_ptr needs that to delete it.
Application::~Application() = default;

Result<int> Application::run(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }

Result<int> Application::run(std::vector<std::string> args) {
  if (running_) return fail("the application is already running");
  const bool want_headless = std::ranges::find(args, kHeadlessFlag) != args.end();
  // Taken before the flag is erased, so a second launch hands over its full command line: for `app
  // --headless x`, self holds all three words and args_ holds `app x`.
  const Launch self{args, current_dir()};
  std::erase(args, kHeadlessFlag);
  args_ = std::move(args);
  running_ = std::make_unique<Running>(config_);
  Running& r = *running_;

  // The toolkit first: the main thread's executor depends on it, and a
  // second launch is handed to that executor.
  if (!want_headless && display_present()) {
    // Neither failure ends the run: r.toolkit stays null and the plain loop below takes over.
    if (auto toolkit = load_toolkit(); !toolkit)
      r.log.warn("[shell] {}", toolkit.error().chain());
    else if ((*toolkit)->open_display())
      r.toolkit = *toolkit;
  }
  if (!want_headless && !r.toolkit) r.log.info("[shell] no display: running headless");
  if (r.toolkit) {
    r.main = r.toolkit->main_executor();
  } else {
    // `main` owns the loop as a plain Executor, so the typed pointer needed for run() and quit()
    // is taken before the move.
    auto loop = std::make_unique<MainLoop>();
    r.loop = loop.get();
    r.main = std::move(loop);
  }

  // An empty identifier skips the single-instance claim, and a failed claim is only logged: the
  // application then runs without the lock.
  if (!config_.identity.identifier.empty()) {
    auto claim = claim_instance(config_.identity.identifier, self, [this](Launch launch) {
      running_->main->post([this, launch = std::move(launch)] {
        if (second_launch_hook_) second_launch_hook_(launch);
      });
    });
    if (!claim) {
      r.log.warn("[shell] single instance: {}", claim.error().chain());
    } else if (std::holds_alternative<HandedOver>(*claim)) {
      running_.reset();
      return 0;
    } else {
      r.instance = std::move(std::get<std::unique_ptr<InstanceGuard>>(*claim));
    }
  }

  auto table = PermissionTable::build(config_.permissions);
  if (!table) {
    running_.reset();
    return fail("permissions", table.error());
  }
  r.permissions = std::move(*table);
  // Commands may block, so they get a thread per core; sockets never do,
  // and half as many serve them.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  r.tasks = std::make_unique<TaskPool>(cores);
  r.io = std::make_shared<net::Runtime>(cores / 2, config_.io_linger);
  r.dispatcher = std::make_unique<Dispatcher>(commands_, r.permissions, *r.main, *r.tasks, r.events);
  BridgeOptions bridge_options;
  bridge_options.runtime = r.io;
  bridge_options.routes = routes_;
  bridge_options.hold_commands = true;  // until the setup hook has returned
  auto bridge = BridgeServer::start(config_, *r.dispatcher, bridge_options);
  if (!bridge) {
    running_.reset();
    return fail("UI bridge", bridge.error());
  }
  r.bridge = std::move(*bridge);
  r.events.set_target(r.bridge.get());
  r.origin = "http://127.0.0.1:" + std::to_string(r.bridge->port());

  r.notifier = make_desktop_notifier(config_.identity.product_name);
  if (r.toolkit) r.dialogs = r.toolkit->dialogs();
  if (config_.updater) {
    auto fetcher = HttpFetcher::create();
    if (fetcher)
      r.fetcher.emplace(std::move(*fetcher));
    else
      r.log.warn("[shell] updater: {}", fetcher.error().chain());
  }
  r.services = ShellServices{config_.identity,
                             &r.windows,
                             r.bridge.get(),
                             r.dialogs.get(),
                             &r.opener,
                             r.notifier.get(),
                             &r.autostart,
                             config_.updater,
                             settings_,
                             r.fetcher ? &*r.fetcher : nullptr,
                             relaunch_program(),
                             [this](int code) { running_->main->post([this, code] { quit(code); }); },
                             [this] {
                               // Set before the post, so the flag is in place when the loop ends.
                               // The 0 is not returned on this path, which ends in relaunch().
                               running_->restart = true;
                               running_->main->post([this] { quit(0); });
                             }};
  // Registered this late because the services point at the bridge, dialogs and fetcher made above.
  // The bridge is listening already, but holds commands until open_commands().
  if (auto added = register_shell_commands(commands_, r.services); !added) {
    running_.reset();
    return fail("shell commands", added.error());
  }

  r.windows.set_close_hook([this](Window& w) { return close_hook_ ? close_hook_(w) : CloseVerdict::close; });
  r.windows.set_on_empty([this] { quit(0); });
  // A window that fails to open is logged and passed over; the run goes on with the others.
  for (const auto& w : config_.windows) {
    if (auto opened = open_window(w); !opened) r.log.error("[shell] window {}: {}", w.label, opened.error().chain());
  }
  // SIGINT, and SIGTERM without a hook, quit directly. The terminate hook is promised the main
  // thread, so it is posted.
  r.signals = std::make_unique<QuitSignals>([this](int signal) {
    if (signal == SIGTERM && terminate_hook_)
      main_thread().post(terminate_hook_);
    else
      quit(0);
  });

  Status setup;
  // A default Status is success, so without a hook the loop runs. After a failure the loop and the
  // exit hook are skipped, but the teardown below still runs in full.
  if (setup_hook_) setup = setup_hook_(*this);
  if (setup) {
    r.bridge->open_commands();
    if (r.toolkit)
      r.toolkit->run();
    else
      r.loop->run();
    if (exit_hook_) exit_hook_();
  }

  // Orderly end: no more signals, then the windows, then no more commands
  // (the answers under way are written first, within a bound), then no more
  // I/O (every server on the runtime stops with it), the bridge, the
  // commands still running (their replies go nowhere), and last the
  // instance lock.
  r.signals.reset();
  r.windows.clear();
  r.tray.reset();
  r.clipboard.reset();
  const std::string refusal =
      setup ? std::string("the application is quitting") : "the application could not start: " + setup.error().chain();
  if (!r.bridge->close_commands(refusal, kAnswerDrain))
    r.log.debug("[shell] answers still under way after {} ms are dropped", kAnswerDrain.count());
  r.io->stop();
  // Cleared before the bridge goes, so that an event from a command still running is not sent to a
  // destroyed bridge.
  r.events.set_target(nullptr);
  r.bridge.reset();
  r.tasks.reset();
  r.io.reset();
  r.instance.reset();
  const int code = r.exit_code;
  const bool restart = r.restart;
  running_.reset();
  if (!setup) return fail("setup", setup.error());
  if (restart) {
    // This has to follow the release of the instance lock, or the new process could hand its
    // launch back to this one. If own_arguments() fails, args_ stands in, without --headless.
    auto argv = own_arguments();
    return std::unexpected(relaunch(argv ? *argv : args_));
  }
  return code;
}

// Does nothing outside a run. The code is stored before the loop is stopped, and a later call
// overwrites an earlier one.
void Application::quit(int code) {
  if (!running_) return;
  running_->exit_code = code;
  if (running_->toolkit)
    running_->toolkit->quit();
  else
    running_->loop->quit();
}

bool Application::headless() const { return !running_ || !running_->toolkit; }

EventEmitter& Application::events() { return running_->events; }

Executor& Application::main_thread() { return *running_->main; }

Executor& Application::tasks() { return *running_->tasks; }

net::Runtime& Application::runtime() { return *running_->io; }

Window* Application::window(std::string_view label) { return running_ ? running_->windows.find(label) : nullptr; }

Result<Window*> Application::open_window(const WindowConfig& config) {
  Running& r = *running_;
  if (r.windows.find(config.label)) return fail("a window labelled " + config.label + " is open already");
  // The bridge must know the window first, since the printed line and the web view both need the
  // address it gives.
  std::string url = r.bridge->add_window(config.label, config.page);
  if (config.label_in_address && !url.empty()) url += "&label=" + config.label;
  std::printf("ui %s %s\n", config.label.c_str(), url.c_str());
  // Output to a pipe is block-buffered, so without the flush a program waiting for this line might
  // not see it.
  std::fflush(stdout);
  const std::string title = window_title(config, config_.identity);
  if (!r.toolkit) {
    r.windows.add(std::make_unique<HeadlessWindow>(config, config_.identity));
  } else {
    r.windows.add(r.toolkit->web_window(
        {config, title, url, r.origin,
         [this](const std::string& uri) {
           // Opening an address may block, so it is done on the task pool, with its own copy of
           // the string.
           running_->tasks->post([this, uri] {
             if (auto opened = running_->opener.open_url(uri); !opened)
               running_->log.warn("[shell] open {}: {}", uri, opened.error().message());
           });
         },
         [this](const std::string& label) { running_->windows.request_close(label); },
         [this, label = config.label](const std::vector<std::string>& uris, int x, int y) {
           // A drop without a local file gives no payload and so no event.
           if (auto payload = file_drop_payload(uris, {x, y}))
             running_->events.emit_to(label, kFileDropEvent, *payload);
         }}));
  }
  return r.windows.find(config.label);
}

// Made on the first call and kept until the teardown, so later calls return the same object.
os::Tray& Application::tray() {
  Running& r = *running_;
  if (!r.tray) {
    if (r.toolkit)
      r.tray = r.toolkit->tray(config_.identity.identifier);
    else
      r.tray = std::make_unique<os::RecordingTray>();
  }
  return *r.tray;
}

os::Clipboard& Application::clipboard() {
  Running& r = *running_;
  if (!r.clipboard) {
    if (r.toolkit)
      r.clipboard = r.toolkit->clipboard();
    else
      r.clipboard = std::make_unique<os::UnavailableClipboard>();
  }
  return *r.clipboard;
}

}  // namespace core::shell
