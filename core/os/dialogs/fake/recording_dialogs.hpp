#pragma once
// Dialogs for tests: each one asked is kept, and answered at once with what
// the test set as the user's choice.

#include <utility>
#include <vector>

#include "core/os/dialogs/dialogs.hpp"

namespace core::os {

class RecordingDialogs final : public Dialogs {
 public:
  std::vector<std::string> open(const OpenDialog& dialog) override {
    opened.push_back(dialog);
    return open_answer;
  }
  std::optional<std::string> save(const SaveDialog& dialog) override {
    saved.push_back(dialog);
    return save_answer;
  }
  void message(const MessageDialog& dialog) override { messages.push_back(dialog); }
  bool ask(const MessageDialog& dialog, Question question) override {
    questions.push_back({dialog, question});
    return ask_answer;
  }

  // The user's choices.
  std::vector<std::string> open_answer;
  std::optional<std::string> save_answer;
  bool ask_answer = false;

  // What was shown, in order.
  std::vector<OpenDialog> opened;
  std::vector<SaveDialog> saved;
  std::vector<MessageDialog> messages;
  std::vector<std::pair<MessageDialog, Question>> questions;
};

}  // namespace core::os
