#pragma once
// A pane's output as few events as the terminal allows: after a read, what
// the terminal already holds is taken too, so a program that prints fast
// leaves in large events, and one that prints a little (a key's echo) in
// one event at once, since nothing here waits for more to be printed.

#include <cstddef>
#include <span>

namespace tessaly::pty {

// Appends to the `have` bytes at the start of `buffer` what the terminal on
// master `fd` (non-blocking) holds now, until the buffer is full or nothing
// more is ready; the count of bytes now in the buffer. An error (the
// terminal closed) ends the taking; the next read reports it.
std::size_t take_ready(int fd, std::span<char> buffer, std::size_t have);

}  // namespace tessaly::pty
