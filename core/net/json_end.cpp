/*
 * Walks a small state machine one byte at a time, so a scan can stop inside a string or an escape
 * and resume there with the next piece. Only the outline of a value is followed: brackets are
 * counted without matching their kinds and words are not checked, so a completed value may still
 * fail to parse.
 */
#include "core/net/json_end.hpp"

namespace core::net {
namespace {

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What may follow the first byte of a number, true, false or null.
bool scalar_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
         c == '.';
}

}  // namespace

void JsonEnd::feed(std::string_view bytes) {
  for (char c : bytes) {
    switch (state_) {
      case State::done: return;
      case State::before:
        if (white(c)) continue;
        if (c == '{' || c == '[') {
          state_ = State::container;
          depth_ = 1;
        } else if (c == '"') {
          state_ = State::string;
        } else if (scalar_byte(c)) {
          state_ = State::scalar;
        } else {
          state_ = State::done;
        }
        break;
      case State::string:
        if (escaped_) escaped_ = false;
        else if (c == '\\') escaped_ = true;
        else if (c == '"') state_ = State::done;
        break;
      // The end shows only in the byte after it: "42" stays incomplete until, say, a newline
      // follows, since more digits could still come.
      case State::scalar:
        // A bare word or number ends where something else begins.
        if (!scalar_byte(c)) state_ = State::done;
        break;
      case State::container:
        if (in_string_) {
          if (escaped_) escaped_ = false;
          else if (c == '\\') escaped_ = true;
          else if (c == '"') in_string_ = false;
        } else if (c == '"') {
          in_string_ = true;
        } else if (c == '{' || c == '[') {
          ++depth_;
        } else if ((c == '}' || c == ']') && --depth_ == 0) {
          state_ = State::done;
        }
        break;
    }
  }
}

}  // namespace core::net
