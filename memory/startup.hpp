#pragma once
// Neurovel's start-up, in the setup hook on the main thread: the identity,
// its own PostgreSQL and the memory database, the memory server, the
// bridge's registration. A database step that fails is printed and the
// start goes on (the server reports what it lacks); a server that cannot
// start or a registration that fails ends the start.

#include "core/base/error.hpp"
#include "memory/app.hpp"

namespace neurovel {

core::Status start_up(const App& app);

}  // namespace neurovel
