// The GTK dialogs on a virtual X server, answered the way a user would:
// a button's response, a typed file name.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/os/dialogs/linux/gtk_dialogs.hpp"
#include "core/os/tests/gui/gtk_on_xvfb.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os {
namespace {

// Once a dialog is on screen: `act` looks at it, then it gets `response`.
void answer_next_dialog(int response, std::function<void(GtkDialog*)> act) {
  // Lives on the heap because the timer fires after this function has returned; the destroy
  // callback frees it when the source is removed.
  struct Answer {
    int response;
    std::function<void(GtkDialog*)> act;
  };
  // Call this before opening the dialog: the dialog call blocks until it is answered, and the
  // timer fires from the main loop running meanwhile.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkDialog* dialog = nullptr;
        // Stops at the first dialog that is mapped; one created but not yet on screen is passed
        // over.
        for (GList* w = windows; w && !dialog; w = w->next)
          if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) dialog = GTK_DIALOG(w->data);
        // Frees the list only; the windows in it belong to GTK.
        g_list_free(windows);
        // Nothing on screen yet, so look again in 20 ms.
        if (!dialog) return G_SOURCE_CONTINUE;
        // Runs before the response, because answering may close the dialog and take its labels and
        // title with it.
        if (answer->act) answer->act(dialog);
        gtk_dialog_response(dialog, answer->response);
        return G_SOURCE_REMOVE;
      },
      new Answer{response, std::move(act)}, [](gpointer data) { delete static_cast<Answer*>(data); });
}

std::string button_label(GtkDialog* d, int response) {
  GtkWidget* b = gtk_dialog_get_widget_for_response(d, response);
  return b ? gtk_button_get_label(GTK_BUTTON(b)) : "<none>";
}

class GtkDialogsOnXvfb : public GtkOnXvfb {
 protected:
  void SetUp() override {
    GtkOnXvfb::SetUp();
    dialogs_ = make_gtk_dialogs();
  }

  core::testing::IsolatedEnv env_;
  std::unique_ptr<Dialogs> dialogs_;
};

TEST_F(GtkDialogsOnXvfb, QuestionsAnswerByTheButtonChosen) {
  struct Case {
    MessageDialog dialog;
    Question question;
    int response;
    bool answer;
    // The labels expected on the two buttons: the defaults for the question, or the dialog's own
    // where it names them.
    std::string ok, cancel;
  };
  const std::vector<Case> cases = {
      {{"Delete it?"}, Question::yes_no, GTK_RESPONSE_OK, true, "Yes", "No"},
      {{"Delete it?"}, Question::yes_no, GTK_RESPONSE_CANCEL, false, "Yes", "No"},
      {{"Go on?"}, Question::ok_cancel, GTK_RESPONSE_OK, true, "Ok", "Cancel"},
      {{"Go on?", "Title", MessageKind::warning, "Proceed", "Back"}, Question::ok_cancel, GTK_RESPONSE_CANCEL, false,
       "Proceed", "Back"},
      // Closing the box is no consent.
      {{"Go on?"}, Question::ok_cancel, GTK_RESPONSE_DELETE_EVENT, false, "Ok", "Cancel"},
  };
  for (const auto& c : cases) {
    std::string ok, cancel, title;
    // Capturing locals by reference works because the callback runs inside `ask`, before they go
    // out of scope.
    answer_next_dialog(c.response, [&](GtkDialog* d) {
      ok = button_label(d, GTK_RESPONSE_OK);
      cancel = button_label(d, GTK_RESPONSE_CANCEL);
      title = gtk_window_get_title(GTK_WINDOW(d)) ? gtk_window_get_title(GTK_WINDOW(d)) : "";
    });
    EXPECT_EQ(dialogs_->ask(c.dialog, c.question), c.answer) << c.dialog.message;
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(cancel, c.cancel);
    // A dialog given no title is expected to have none, or an empty one; both read as "" here.
    EXPECT_EQ(title, c.dialog.title.value_or(""));
  }
  std::string ok;
  answer_next_dialog(GTK_RESPONSE_OK, [&](GtkDialog* d) { ok = button_label(d, GTK_RESPONSE_OK); });
  // A plain message has no answer to return, so only the label of its button is checked.
  dialogs_->message({"Saved", std::nullopt, MessageKind::info, "Fine"});
  EXPECT_EQ(ok, "Fine");
}

// An accepted chooser is not answered here: without the desktop's file
// services GTK never completes the acceptance under Xvfb.
TEST_F(GtkDialogsOnXvfb, CancelledFileChoosersAnswerNothing) {
  const std::string dir = env_.root().string();
  std::string title;
  answer_next_dialog(GTK_RESPONSE_CANCEL, [&](GtkDialog* d) { title = gtk_window_get_title(GTK_WINDOW(d)); });
  EXPECT_EQ(dialogs_->save({"Save report", dir + "/report.txt", {{"Text", {"txt"}}}}), std::nullopt);
  EXPECT_EQ(title, "Save report");
  // An empty function skips the inspection and just sends the response.
  answer_next_dialog(GTK_RESPONSE_CANCEL, {});
  EXPECT_TRUE(dialogs_->open({std::nullopt, dir, false, true, {{"Images", {"png", "jpg"}}}}).empty());
  answer_next_dialog(GTK_RESPONSE_DELETE_EVENT, {});
  // Closing the window gives the same empty list as pressing Cancel.
  EXPECT_TRUE(dialogs_->open({std::nullopt, std::nullopt, true, false, {}}).empty());
}

}  // namespace
}  // namespace core::os
