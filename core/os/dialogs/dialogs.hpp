#pragma once
// File choosers and message boxes. They are modal and run on the main
// thread; without a display there are none, and the shell's commands answer
// that instead.

#include <optional>
#include <string>
#include <vector>

namespace core::os {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "png"
};

struct OpenDialog {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a folder to start in, or a file to preselect
  bool directory = false;                   // choose folders instead of files
  bool multiple = false;
  std::vector<FileFilter> filters;
};

struct SaveDialog {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a folder, or a suggested file
  std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };

struct MessageDialog {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// Whether a question offers "Yes"/"No" or "Ok"/"Cancel" when the caller
// names no labels.
enum class Question { yes_no, ok_cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths; empty when the user cancelled.
  virtual std::vector<std::string> open(const OpenDialog& dialog) = 0;
  virtual std::optional<std::string> save(const SaveDialog& dialog) = 0;
  virtual void message(const MessageDialog& dialog) = 0;
  // True when the user chose the affirmative button.
  virtual bool ask(const MessageDialog& dialog, Question question) = 0;
};

}  // namespace core::os
