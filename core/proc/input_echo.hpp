#pragma once
// Who shows what is typed at a terminal, as its settings say at one moment.

#include <cstdint>

namespace core::proc {

enum class InputEcho : std::uint8_t {
  // The terminal echoes every byte as it arrives.
  terminal,
  // Whole lines without echo: a password read (read -s, sudo, ssh, getpass).
  hidden_lines,
  // Key by key without echo: a line editor (readline, zle) or a full-screen
  // program that shows the keys itself, or a raw-mode prompt that shows
  // nothing. Only what the program prints tells them apart. Also the answer
  // when the settings cannot be read.
  by_program,
};

}  // namespace core::proc
