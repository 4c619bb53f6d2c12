#pragma once
// The one consumer of the audit queue. It turns chunks into events and
// posts them, one after the other, with each pane's output gathered into
// batches: posted when some pane has a threshold's worth waiting or when
// no chunk of any pane came for the quiet time, once the vault has taken
// its values out. While it posts, chunks
// wait in the queue (and past its capacity are dropped), so a slow hub
// never reaches a terminal. Without a client (audit off) it still reads
// the queue and throws the events away.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "canvas/terminal_audit/audit_buffers.hpp"
#include "canvas/terminal_audit/audit_sender.hpp"
#include "canvas/terminal_audit/vault_values.hpp"

namespace tessaly::terminal_audit {

struct FlusherOptions {
  std::chrono::milliseconds quiet_time{5000};
  std::size_t flush_threshold = 8192;  // bytes of one pane's output
  // The vault that takes its values out of the output before it is posted.
  lockmere::VaultSocket vault = audit_vault_socket();
};

// Posts every pane's gathered output (trimmed; nothing when that leaves
// nothing) with the vault's values taken out, and empties the buffers, each
// post over before the next. With `more_follows` (a pane reached the
// threshold, so more is on its way) the end of a pane's output that may
// begin a value stays in its buffer, to be posted with what follows. Once
// `stopping` is set, what is left is dropped.
void flush_stdout(const AuditClient& client, std::map<std::string, std::string>& output,
                  const lockmere::VaultSocket& vault, bool more_follows, const std::atomic<bool>* stopping = nullptr);

class Flusher {
 public:
  // Starts at once, on a thread of its own: the flusher waits on the queue
  // for its whole life, which would hold a worker of a shared pool for good.
  Flusher(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot, FlusherOptions options = {});
  // Closes the queue and waits for the flusher, at most for the post under
  // way or the vault's answer awaited, whose time limits bound it. What
  // was not posted is dropped.
  ~Flusher();
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

 private:
  // One wait for chunks and what follows it; false once the queue is closed.
  bool cycle();

  std::shared_ptr<Channel> receiver_;
  std::shared_ptr<ClientSlot> slot_;
  FlusherOptions options_;
  AuditBuffers buffers_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The flusher of the application's queue; it ends when every sender is
// gone or when it is destroyed.
std::unique_ptr<Flusher> spawn_flusher(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot,
                                       FlusherOptions options = {});

}  // namespace tessaly::terminal_audit
