#pragma once
// Neurovel's start-up, in the setup hook on the main thread: the tray first,
// so that a tray that cannot be built ends the start before anything runs;
// then the identity, its own PostgreSQL (unpacked from the resources and
// initialised on the first launch) and the memory database, the memory
// server, the bridge's registration. A database step that fails is printed
// and the start goes on (the server reports what it lacks), except that no
// server is started while port 5432 is held by something that is not the
// app's own cluster; a server that cannot start or a registration that
// fails ends the start.

#include <functional>

#include "core/base/error.hpp"
#include "core/shell/desktop/application.hpp"
#include "memory/app.hpp"

namespace neurovel {

// The identity, the database, the server, the registration.
core::Status start_up(const App& app);

// PostgreSQL started and the memory database made, a failure of either only
// printed ("[postgres] start error: ...", "[postgres] bootstrap error: ...").
void start_database();

// Runs `work` in the turn the tray's restart and the exit take, so that an
// exit waits for it and stops what it started; false, with nothing run, once
// the application has exited.
bool in_restart_turn(const std::function<void()>& work);

// The setup hook: the tray and its handlers, then start_up().
core::Status setup(core::shell::Application& application, const App& app);

// The server, then PostgreSQL (whose failure is only printed), once a tray
// restart under way has ended; no tray restart runs after it.
void orderly_exit(const App& app);

// The end on SIGTERM: the server alone (PostgreSQL stays up for the next
// start), with the same wait for a restart under way.
void server_exit(const App& app);

// Shows `main` and gives it the focus (tray, second launch); no window, nothing.
void show_main(core::shell::Application& application);

}  // namespace neurovel
