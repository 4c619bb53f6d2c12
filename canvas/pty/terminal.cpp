#include "canvas/pty/terminal.hpp"

#include <memory>
#include <system_error>
#include <thread>

namespace tessaly::pty {
namespace {

struct Ending {
  core::proc::Pty pty;
  core::proc::Fd reader_stop;
  std::stop_token output_ended;
  core::proc::Hangup hangup;

  void run() {
    std::move(pty).end_session(output_ended, hangup);
    // The pipe's end goes with the session: the reader then ends for certain.
    reader_stop.reset();
  }
};

}  // namespace

Terminal::~Terminal() {
  auto ending = std::make_shared<Ending>(std::move(pty_), std::move(reader_stop_), output_ended_, hangup_);
  try {
    std::thread([ending] { ending->run(); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait on: the session ends now, without a grace.
    ending->hangup.grace = ending->hangup.kill_after = std::chrono::milliseconds(0);
    ending->run();
  }
}

}  // namespace tessaly::pty
