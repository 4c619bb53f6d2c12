#pragma once
// Thinkrel's start-up: the identity, the server, the bridge's registration.
// A failure of any of them is printed and the app runs on without it.


#include "knowledge/app.hpp"

namespace thinkrel {

void start_up(const App& app);

}  // namespace thinkrel
