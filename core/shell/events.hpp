#pragma once
// Events from the back end to the windows' pages. The UI bridge implements
// the emitter; a failed emit is dropped, as the pages cannot act on it anyway.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"

namespace core::shell {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // A payload's members reach the page in the order they were given: a
  // record whose fields have a documented order is built as an OrderedJson
  // (a Json passed here arrives with its keys sorted, as it holds them).
  // To every window of the application.
  virtual void emit(std::string_view event, const json::OrderedJson& payload) = 0;
  // To the window with this label only.
  virtual void emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) = 0;
  // An event whose payload is bytes (a program's output), to every window:
  // on the event socket its payload is their Base64 text. The bridge gives
  // a window that holds its bytes stream open the bytes themselves there
  // instead; this one emits the Base64 text.
  virtual void emit_bytes(std::string_view event, std::string_view bytes);
};

// An emitter that drops everything: for code run without windows.
EventEmitter& no_events();

// Passes events on to an emitter that comes later (the bridge, which starts
// after the commands are in place); drops them until it is set.
class EventRelay final : public EventEmitter {
 public:
  void set_target(EventEmitter* target);
  void emit(std::string_view event, const json::OrderedJson& payload) override;
  void emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) override;
  void emit_bytes(std::string_view event, std::string_view bytes) override;

 private:
  std::mutex mutex_;
  EventEmitter* target_ = nullptr;
};

// Keeps what was emitted, in order, for tests of the code that emits.
class RecordingEmitter final : public EventEmitter {
 public:
  struct Emitted {
    std::optional<std::string> window;  // none: to every window
    std::string event;
    json::Json payload;
    bool operator==(const Emitted&) const = default;
  };

  void emit(std::string_view event, const json::OrderedJson& payload) override;
  void emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) override;
  std::vector<Emitted> emitted() const;
  // Each payload's compact text with its members in the order emitted.
  std::vector<std::string> payload_texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> emitted_;
  std::vector<std::string> texts_;
};

}  // namespace core::shell
