// The hotkey's road into a recording, as the page sees it.
//
//   murmelle_hotkey <murmelle> <speech.f32> <text_target.py> <presses>
//
// On the X display and the session bus of the environment, with murmelle's
// settings (hold on F9) stored in its XDG_DATA_HOME: ALSA's default capture
// device is a microphone speaking <speech.f32> at its own pace, <murmelle>
// runs with its windows, and a GTK text view holds the focus, as the window
// a user dictates into does: on an X server where no client receives the
// key, RECORD's listeners hear a press only when the server next writes to
// some client (on an idle Xvfb, some 1.8 s later). Each press is an XTest
// key press on this process's own X connection, timed from its sending to
//   - "recording-started" arriving on murmelle's event socket (the bridge's
//     /events, with the overlay's token, as its page listens), and
//   - the same press reaching a bare XRecord listener (core/os/global_input)
//     on a thread of this process,
// both heard in the same run. The recording is then cancelled through the
// bridge, "recording-stopped" awaited, the key released and its release
// heard, and the desktop left idle for 50 ms before the next press.
//
// Prints "hotkey_event_ms <p50> <p99>" and "bare_listener_ms <p50> <p99>".

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/os/audio/fake/file_pcm.hpp"
#include "core/os/audio/fake/live_microphone.hpp"
#include "core/os/global_input/linux/xrecord_listener.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/running_app.hpp"
#include "dictation/tests/file_audio.hpp"

// Last: Xlib's macros (Status, Bool, None) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace {

namespace fs = std::filesystem;
namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWarmUp = 10;
constexpr auto kIdle = 50ms;
constexpr auto kLimit = 5s;

// What each side has heard of the current press, stamped on arrival.
class Arrivals {
 public:
  void mark(std::optional<Clock::time_point> Arrivals::*slot) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (!(this->*slot)) this->*slot = now;
    changed_.notify_all();
  }
  bool wait(std::optional<Clock::time_point> Arrivals::*slot) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return (this->*slot).has_value(); });
  }
  void reset() {
    std::lock_guard lock(mutex_);
    press = release = started = stopped = std::nullopt;
  }
  std::optional<Clock::time_point> press, release, started, stopped;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The page's event socket: the window's token first, then every event.
class EventSocket {
 public:
  EventSocket(const std::string& base, const std::string& token, Arrivals& arrivals) : ws_(io_) {
    const std::string host = base.substr(base.find("//") + 2);
    const std::string port = host.substr(host.rfind(':') + 1);
    boost::asio::ip::tcp::resolver resolver(io_);
    boost::asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", port));
    ws_.handshake(host, "/events");
    ws_.write(boost::asio::buffer(core::json::compact(core::json::Json{{"token", token}})));
    beast::flat_buffer ready;
    ws_.read(ready);
    reader_ = std::thread([this, &arrivals] { read(arrivals); });
  }
  ~EventSocket() {
    boost::system::error_code ignored;
    ws_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    reader_.join();
  }

 private:
  void read(Arrivals& arrivals) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
      ws_.read(buffer, ec);
      if (ec) return;
      const auto message = core::json::try_parse(beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
      if (!message || !message->is_object()) continue;
      const auto event = message->value("event", std::string());
      if (event == "recording-started") arrivals.mark(&Arrivals::started);
      if (event == "recording-stopped") arrivals.mark(&Arrivals::stopped);
    }
  }

  boost::asio::io_context io_;
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  std::thread reader_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: murmelle_hotkey <murmelle> <speech.f32> <text_target.py> <presses>\n");
    return 2;
  }
  const int presses = std::stoi(argv[4]);
  const auto speech = core::files::read_file(argv[2]);
  const char* home = std::getenv("HOME");
  if (!speech || !home) {
    std::fprintf(stderr, "no speech at %s, or no HOME\n", argv[2]);
    return 1;
  }
  core::os::audio::LiveMicrophone microphone(fs::path(home) / "microphone", murmelle::floats_of(*speech));
  if (!microphone.started() || !core::os::audio::write_file_pcm_config(home, microphone.path(), "/dev/null")) {
    std::fprintf(stderr, "the microphone could not be set up\n");
    return 1;
  }

  core::testing::RunningApp app({argv[1]}, "overlay");
  if (!app.ready() ||
      !app.printed_with([](const std::string& l) { return l.find("Hotkey listener started") != std::string::npos; })) {
    for (const auto& line : app.lines()) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "murmelle did not start its hotkey listener\n");
    return 1;
  }
  core::testing::ChildProcess target({"/usr/bin/python3", argv[3], (fs::path(home) / "received").string()});
  if (target.line(15s).value_or("") != "ready") {
    std::fprintf(stderr, "the text view did not take the focus\n");
    return 1;
  }

  Arrivals arrivals;
  std::optional<EventSocket> events;
  try {
    events.emplace(app.base(), app.token(), arrivals);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the event socket: %s\n", e.what());
    return 1;
  }

  auto listener = core::os::global_input::make_xrecord_listener();
  std::thread listening([&] {
    const auto ended = listener->listen([&](const core::os::global_input::InputEvent& e) {
      if (e.key != "F9") return;
      if (e.kind == core::os::global_input::Kind::key_press) arrivals.mark(&Arrivals::press);
      if (e.kind == core::os::global_input::Kind::key_release) arrivals.mark(&Arrivals::release);
    });
    if (!ended) std::fprintf(stderr, "the bare listener: %s\n", ended.error().message().c_str());
  });

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const KeyCode f9 = XKeysymToKeycode(display, XK_F9);
  std::vector<double> ours, bare;
  int status = 0;
  // The first presses may come before the listeners have begun: they are
  // repeated until both hear one.
  for (int round = 0, heard = 0; heard < kWarmUp + presses; ++round) {
    if (round > kWarmUp + presses + 50) {
      std::fprintf(stderr, "the presses are not heard\n");
      status = 1;
      break;
    }
    arrivals.reset();
    const auto sent = Clock::now();
    XTestFakeKeyEvent(display, f9, True, CurrentTime);
    XFlush(display);
    const bool started = arrivals.wait(&Arrivals::started), pressed = arrivals.wait(&Arrivals::press);
    if (started && app.call("cancel_recording").status != 200) {
      std::fprintf(stderr, "cancel_recording failed\n");
      status = 1;
      break;
    }
    const bool stopped = !started || arrivals.wait(&Arrivals::stopped);
    XTestFakeKeyEvent(display, f9, False, CurrentTime);
    XFlush(display);
    const bool released = arrivals.wait(&Arrivals::release);
    std::this_thread::sleep_for(kIdle);
    if (!started || !pressed || !stopped || !released) {
      if (heard > 0) {
        std::fprintf(stderr, "press %d: started %d, heard %d, stopped %d, released %d\n", heard, started, pressed,
                     stopped, released);
        status = 1;
        break;
      }
      continue;
    }
    if (heard++ < kWarmUp) continue;
    ours.push_back(ms_between(sent, *arrivals.started));
    bare.push_back(ms_between(sent, *arrivals.press));
  }
  XCloseDisplay(display);
  listener->stop();
  listening.join();
  events.reset();
  app.signal(SIGTERM);
  app.wait();
  if (status != 0) return status;
  std::printf("hotkey_event_ms %.3f %.3f\n", bench::percentile(ours, 0.5), bench::percentile(ours, 0.99));
  std::printf("bare_listener_ms %.3f %.3f\n", bench::percentile(bare, 0.5), bench::percentile(bare, 0.99));
  return 0;
}
