#pragma once

namespace tessaly {

// Builds the canvas on the shell kit and runs it until its loop ends; the
// process's exit status.
int run(int argc, char** argv);

}  // namespace tessaly
