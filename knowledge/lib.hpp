#pragma once

namespace thinkrel {

// Thinkrel's entry: its commands on the shell, the tray and the start-up in
// the setup hook, a second launch showing the window, a close hiding it, and
// one way out that stops the server however the app ends (the tray's Quit,
// SIGTERM or SIGINT through the runner, the loop's end). Returns the exit
// status: 0, or 101 when the application cannot be built.
int run(int argc, char** argv);

}  // namespace thinkrel
