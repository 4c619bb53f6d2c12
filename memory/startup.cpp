#include "memory/startup.hpp"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/net/client.hpp"
#include "memory/postgres.hpp"
#include "memory/postgres_setup.hpp"
#include "memory/tray.hpp"
#include "memory/windows.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel {
namespace {

// The bootstrap's connections live on a thread of their own that ends with
// it, not on the app's workers; the setup hook waits for it.
core::Status bootstrap_on_own_thread() {
  core::Status done;
  try {
    std::thread([&done] { done = postgres::bootstrap_db(); }).join();
  } catch (const std::system_error& e) {
    return core::fail(std::string("cannot start the bootstrap's thread: ") + e.what());
  }
  return done;
}

// The tray's restart and the exit take turns: an exit waits for a restart
// under way, then stops what it started, and no restart begins after it.
std::mutex g_restart_turn;
bool g_exited = false;  // under g_restart_turn

void restart_all(const App& app) {
  (void)in_restart_turn([&app] {
    (void)postgres::stop();
    (void)postgres::start();
    (void)app.sidecar.restart();
  });
}

}  // namespace

bool in_restart_turn(const std::function<void()>& work) {
  std::lock_guard turn(g_restart_turn);
  if (g_exited) return false;
  work();
  return true;
}

void start_database() {
  if (auto started = postgres::start(); !started)
    std::fprintf(stderr, "[postgres] start error: %s\n", started.error().message().c_str());
  else if (auto bootstrapped = bootstrap_on_own_thread(); !bootstrapped)
    std::fprintf(stderr, "[postgres] bootstrap error: %s\n", bootstrapped.error().message().c_str());
}

core::Status start_up(const App& app) {
  // "[tls] credentials already present, skipping generation" or a new identity.
  (void)sidecar_kit::tls::ensure_identity(app.profile);
  std::fflush(stdout);
  postgres::init_resource_dir(postgres::resources_beside(sidecar_kit::sidecar::program_dir()));
  if (auto extracted = postgres::extract_binaries(); !extracted)
    std::fprintf(stderr, "[postgres] extract error: %s\n", extracted.error().message().c_str());
  if (auto initialised = postgres::init_cluster(); !initialised)
    std::fprintf(stderr, "[postgres] init error: %s\n", initialised.error().message().c_str());
  start_database();
  // Another program on PostgreSQL's port would be handed the password and
  // every capture: no server then, and the page hears why from get_health.
  if (auto foreign = postgres::foreign_listener())
    std::fprintf(stderr, "[neurovel] server not started: %s\n", foreign->c_str());
  else if (auto started = app.sidecar.start(); !started)
    return started;
  return sidecar_kit::mcp_config::ensure_registered(app.profile);
}

core::Status setup(core::shell::Application& application, const App& app) {
  {
    std::lock_guard turn(g_restart_turn);
    g_exited = false;  // a new run of the application
  }
  tray::Actions actions{
      .open = [&application] { show_main(application); },
      // The database, then the server, each step's outcome only printed. A
      // task, so that the menu and the window stay live through the pauses.
      .restart =
          [&application, &app] {
            application.tasks().post([&app] { restart_all(app); });
          },
      // The orderly exit: the server, then the database, once the loop ends.
      .quit = [&application] { application.quit(0); },
  };
  if (auto tray = tray::setup(application.tray(), std::move(actions)); !tray) return tray;
  // The first HTTP client reads the system's root certificates (tens of
  // milliseconds), and the page's first get_health would build it just as
  // the server comes up: it is read now, beside PostgreSQL's start.
  application.tasks().post([] { (void)core::net::HttpClient::create(); });
  return start_up(app);
}

void orderly_exit(const App& app) {
  std::lock_guard turn(g_restart_turn);
  g_exited = true;
  app.sidecar.stop();
  (void)postgres::stop();
}

void server_exit(const App& app) {
  std::lock_guard turn(g_restart_turn);
  g_exited = true;
  app.sidecar.stop();
}

void show_main(core::shell::Application& application) {
  auto* window = application.window(kMainWindow);
  if (!window) return;
  window->show();
  window->set_focus();
}

}  // namespace neurovel
