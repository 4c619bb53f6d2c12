#pragma once

namespace thinkrel {

// Thinkrel's entry: its commands on the shell, the start-up in the setup
// hook, and the server stopped when the application ends (its window
// closed, SIGTERM or SIGINT). Returns the exit status.
int run(int argc, char** argv);

}  // namespace thinkrel
