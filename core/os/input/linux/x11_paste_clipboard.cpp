/*
 * Keeps a text on the X CLIPBOARD selection, and fetches other owners' text, through one worker
 * thread that sleeps in poll on a pipe and the X socket. Public reads and writes queue a closure,
 * wake the thread through the pipe and wait on a promise with a time limit. The thread runs the
 * queued closures first and then the pending X events, so the owned text and the read in progress
 * need no lock. Destruction queues a last task that may pass the text to a clipboard manager
 * before the loop ends.
 */
#include "core/os/input/linux/x11_paste_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/input/linux/x11_errors.hpp"

// Xlib names its int results Status; ours is core::Status.
#undef Status

namespace core::os::input {

namespace {

constexpr std::chrono::milliseconds kHandOverLimit{2000};
// Beyond this the thread is taken for stuck (a connection that broke).
constexpr std::chrono::milliseconds kAnswerLimit{5000};

// Each Latin-1 byte is its own code point, so those from 0x80 up become two bytes: 0xE9 (é) gives
// 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string latin1_to_utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// STRING is Latin-1: what it cannot hold becomes "?".
std::string utf8_to_latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // U+00FF, the last Latin-1 character, is C3 BF, so a lead above C3 cannot fit. For é, C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9; a three-byte character such as ☃ becomes a single "?".
    if (length == 2 && i + 1 < utf8.size() && lead <= 0xC3)
      out += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    else
      out += length == 1 ? static_cast<char>(lead) : '?';
    i += length;
  }
  return out;
}

class X11PasteClipboard final : public PasteClipboard {
 public:
  explicit X11PasteClipboard(Display* display) : display_(display) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Without this mask the window gets no PropertyNotify, and a text sent in pieces would never
    // advance past its announcement.
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = atom("CLIPBOARD");
    utf8_ = atom("UTF8_STRING");
    targets_ = atom("TARGETS");
    text_ = atom("TEXT");
    incr_ = atom("INCR");
    manager_ = atom("CLIPBOARD_MANAGER");
    save_targets_ = atom("SAVE_TARGETS");
    property_ = atom("BELMORIX_PASTE");
    plain_utf8_ = atom("text/plain;charset=utf-8");
    plain_ = atom("text/plain");
    watch_x_errors(display_);
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // Started last, because run() uses the atoms, the pipe and the members declared after thread_,
    // which are all set by now.
    thread_ = std::thread([this] { run(); });
  }

  ~X11PasteClipboard() override {
    // Tasks run in order, so this one comes after every write queued earlier and offers the latest
    // text. The join below then waits until the hand-over has ended.
    post([this] { hand_over(); });
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // the process ends from the thread's own call
    else
      thread_.join();
    if (!x_connection_broken(display_)) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
    unwatch_x_errors(display_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  std::optional<std::string> read_text(std::chrono::milliseconds limit) override {
    // Shared between caller and thread: after a timeout the caller returns while the thread may
    // still hold the promise and fulfil it.
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = done->get_future();
    post([this, done] { start_read(done); });
    if (answer.wait_for(limit) != std::future_status::ready) {
      post([this, done] {
        // Comparing the promise makes sure that only this caller's read is dropped, not one that
        // another caller has started since.
        if (read_ && read_->done == done) read_.reset();
      });
      return std::nullopt;
    }
    return answer.get();
  }

  Status write_text(const std::string& text) override {
    auto done = std::make_shared<std::promise<bool>>();
    auto taken = done->get_future();
    // The text is captured by value, since the caller may time out and return before the task
    // runs.
    post([this, text, done] {
      owned_ = text;
      XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
      // Setting an owner gives no reply of its own, so the server is asked who owns the selection
      // now; any other answer fails the write.
      const bool ours = XGetSelectionOwner(display_, clipboard_) == window_;
      if (!ours) owned_.reset();
      done->set_value(ours);
    });
    if (taken.wait_for(kAnswerLimit) != std::future_status::ready || !taken.get())
      return fail("Unknown error while interacting with the clipboard: the X server kept another owner");
    return {};
  }

  bool connected() const override { return !x_connection_broken(display_); }

 private:
  // One transfer in progress. The target is the format last asked for, while the type is what the
  // owner actually delivered and decides how the data is decoded.
  struct Read {
    std::shared_ptr<std::promise<std::optional<std::string>>> done;
    Atom target = None;
    bool incremental = false;
    std::string data;
    Atom type = None;
  };

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(tasks_mutex_);
      tasks_.push_back(std::move(task));
    }
    // Written after the task is queued, so a thread woken by this byte is sure to find the task.
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
  }

  void run() {
    for (;;) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(tasks_mutex_);
        // Swapping the queue out lets the tasks run without the lock, so post() is not held up by
        // a slow X round trip.
        tasks.swap(tasks_);
      }
      // On a broken connection Xlib's calls return at once: the tasks still
      // run (and find no owner), so no caller waits for nothing.
      for (auto& task : tasks) task();
      const bool broken = x_connection_broken(display_);
      while (!finished_ && !broken && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (finished_ || (handing_over_ && (broken || std::chrono::steady_clock::now() >= hand_over_until_))) break;
      if (!broken) {
        XFlush(display_);
        // Events Xlib has already read into its queue no longer make the socket readable; polling
        // now would sleep on them.
        if (XQLength(display_) > 0) continue;
      }
      // On a broken connection only the pipe is watched, as the dead socket could end every poll
      // at once. During a hand-over poll wakes at least every 50 ms so that the deadline is
      // checked; otherwise it waits without limit.
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
      ::poll(fds, broken || x_connection_broken(display_) ? 1 : 2, handing_over_ ? 50 : -1);
      if (fds[0].revents & POLLIN) {
        char drain[64];
        (void)!::read(wake_[0], drain, sizeof drain);
      }
    }
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest: answer(event.xselectionrequest); break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) owned_.reset();
        break;
      case SelectionNotify:
        // Any reply from the manager ends the thread, a refusal included, as the property is not
        // looked at.
        if (event.xselection.selection == manager_) finished_ = true;
        else if (event.xselection.selection == clipboard_) take_notify(event.xselection);
        break;
      case PropertyNotify:
        // Deleting the property raises this event too, hence the check for a new value. The INCR
        // announcement is itself a new value, but it arrives before its SelectionNotify, while the
        // read is not yet incremental, and is skipped.
        if (event.xproperty.window == window_ && event.xproperty.atom == property_ &&
            event.xproperty.state == PropertyNewValue && read_ && read_->incremental)
          take_chunk();
        break;
      default: break;
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor that it is refused. It stays so for an unknown target, another
    // selection or when no text is owned.
    reply.property = None;
    // Older clients may name no property; the convention is then to use the target atom as its
    // name.
    const Atom property = request.property != None ? request.property : request.target;
    if (owned_ && request.selection == clipboard_) {
      if (request.target == targets_) {
        // Format 32 data is passed to Xlib as an array of longs, which is what Atom is, so the
        // array can go as it stands.
        const Atom offered[] = {targets_, utf8_, text_, plain_utf8_, XA_STRING, plain_};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), std::size(offered));
        reply.property = property;
      } else if (request.target == utf8_ || request.target == text_ || request.target == plain_utf8_) {
        change_text(request.requestor, property, utf8_, *owned_);
        reply.property = property;
      } else if (request.target == XA_STRING || request.target == plain_) {
        change_text(request.requestor, property, XA_STRING, utf8_to_latin1(*owned_));
        reply.property = property;
      }
    }
    // Sent only after the property is written, because the requestor reads the property as soon as
    // it gets this event.
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
    (void)take_x_error(display_);  // a requestor that went meanwhile
  }

  void change_text(Window requestor, Atom property, Atom type, const std::string& bytes) {
    XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  }

  void start_read(const std::shared_ptr<std::promise<std::optional<std::string>>>& done) {
    if (read_) read_->done->set_value(std::nullopt);  // a caller that gave up
    read_.reset();
    // The server's word, not ours: another program's copy may be there
    // before its SelectionClear has been read.
    const Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner != window_) owned_.reset();
    if (owned_) {
      // Our own text is returned directly, with no transfer through the server.
      done->set_value(owned_);
      return;
    }
    if (owner == None) {
      done->set_value(std::nullopt);
      return;
    }
    read_ = Read{.done = done, .target = utf8_};
    XConvertSelection(display_, clipboard_, utf8_, property_, window_, CurrentTime);
  }

  void take_notify(const XSelectionEvent& notify) {
    // Drops replies nobody waits for: one arriving after its read timed out, or one for
    // UTF8_STRING once the read has moved on to STRING.
    if (!read_ || notify.target != read_->target) return;
    if (notify.property == None) {
      if (read_->target == utf8_) {  // an owner of older ways may offer Latin-1 only
        read_->target = XA_STRING;
        XConvertSelection(display_, clipboard_, XA_STRING, property_, window_, CurrentTime);
      } else {
        finish_read(false);
      }
      return;
    }
    Atom type = None;
    std::string bytes;
    if (!take_property(type, bytes)) return finish_read(false);
    if (type == incr_) {
      read_->incremental = true;  // deleting the property asked for the first piece
      return;
    }
    read_->type = type;
    read_->data = std::move(bytes);
    finish_read(true);
  }

  void take_chunk() {
    Atom type = None;
    std::string bytes;
    if (!take_property(type, bytes)) return finish_read(false);
    // An empty piece marks the end of an incremental transfer. Any other piece is appended, and
    // its deletion in take_property() asks the owner for the next.
    if (bytes.empty()) return finish_read(true);
    read_->type = type;
    read_->data += bytes;
  }

  // Reads and deletes the transfer property of the window.
  bool take_property(Atom& type, std::string& bytes) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, and this one is large enough to fetch the whole property at
    // once. True deletes it after the read, which also tells an incremental owner to go on.
    if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
      return false;
    if (data) {
      // Data of another format leaves the bytes empty; for an INCR announcement the type alone
      // matters.
      if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return true;
  }

  // Needs a read in progress. A type other than UTF8_STRING or STRING yields no text even when the
  // transfer succeeded.
  void finish_read(bool ok) {
    std::optional<std::string> text;
    if (ok && read_->type == utf8_) text = std::move(read_->data);
    else if (ok && read_->type == XA_STRING) text = latin1_to_utf8(read_->data);
    read_->done->set_value(std::move(text));
    read_.reset();
  }

  // Offers the owned text to a clipboard manager and ends the thread once it
  // has taken it (or after a time limit); ends at once without either.
  void hand_over() {
    if (!owned_ || XGetSelectionOwner(display_, manager_) == None) {
      finished_ = true;
      return;
    }
    handing_over_ = true;
    hand_over_until_ = std::chrono::steady_clock::now() + kHandOverLimit;
    // The manager fetches the text with requests of its own before it replies, so run() keeps
    // answering events until its SelectionNotify arrives or the deadline passes.
    XConvertSelection(display_, manager_, save_targets_, None, window_, CurrentTime);
  }

  Display* display_;
  Window window_ = None;
  Atom clipboard_, utf8_, targets_, text_, incr_, manager_, save_targets_, property_, plain_utf8_, plain_;
  int wake_[2] = {-1, -1};
  std::mutex tasks_mutex_;
  // Guarded by tasks_mutex_, being filled by callers and emptied by the thread.
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
  // The rest belongs to the thread.
  std::optional<std::string> owned_;
  // At most one read is in progress: starting another first answers the earlier one with no text.
  std::optional<Read> read_;
  bool finished_ = false;
  bool handing_over_ = false;
  std::chrono::steady_clock::time_point hand_over_until_;
};

}  // namespace

Result<std::shared_ptr<PasteClipboard>> open_x11_paste_clipboard() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail("cannot open the X display");
  // The new object takes over the display and closes it in its destructor, unless the connection
  // has broken.
  return std::make_shared<X11PasteClipboard>(display);
}

}  // namespace core::os::input
