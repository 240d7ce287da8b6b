/*
 * Builds GTK message boxes and reports how they were closed through a callback, without blocking
 * the caller. `show_message_box` does the work, and the other two public functions only fill in
 * its request or translate its answer. The callback travels in a `PendingMessage` owned by the
 * dialog's "response" connection, and `on_response` calls it once the box is hidden, then destroys
 * the dialog.
 */
#include "message_dialog.hpp"

#include <memory>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"

namespace tavrin {
namespace {

// `field` stays null for a box without a text field, and the answer's text is then empty.
struct PendingMessage {
  GtkEntry* field = nullptr;  // owned by the dialog
  MessageBoxDone done;
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::yes_no:
      return GTK_BUTTONS_YES_NO;
    case MessageButtons::ok_cancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingMessage*>(data);
  MessageBoxAnswer answer;
  // No, Cancel and the delete event of a closed window all count as not accepted.
  answer.accepted = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
  // Copied now because the entry owns the buffer and goes with the dialog. It is filled in for a
  // cancelled box too, so callers must look at `accepted` first.
  if (pending->field != nullptr) answer.text = gtk_entry_get_text(pending->field);
  // Closed first, so that whoever is told may open the next box.
  gtk_widget_hide(gtk::as_widget(dialog));
  try {
    pending->done(answer);
  } catch (...) {
    // The caller stays unanswered; nothing may leave for GLib.
  }
  // Comes last, since it ends the connection that owns `pending`.
  gtk_widget_destroy(gtk::as_widget(dialog));
}

}  // namespace

void show_message_box(GtkWindow* parent, const MessageDialogRequest& request,
                      const std::optional<std::string>& field, MessageBoxDone done) {
  // The message is passed through "%s" so that a percent sign in it, as in "50% done", is shown
  // and not read as a format. A box destroyed along with its parent emits no response, so `done`
  // is then dropped uncalled.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request.kind), buttons_type(request.buttons), "%s", request.message.c_str());
  gtk_window_set_title(gtk::as_window(dialog), request.title.c_str());
  auto pending = std::make_unique<PendingMessage>(PendingMessage{nullptr, std::move(done)});
  if (field) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(gtk::as_entry(entry), field->c_str());
    // Enter in the field activates the default button, set to OK on the next line, so a field
    // belongs with buttons that include OK.
    gtk_entry_set_activates_default(gtk::as_entry(entry), TRUE);
    gtk_dialog_set_default_response(gtk::as_dialog(dialog), GTK_RESPONSE_OK);
    GtkWidget* area = gtk_dialog_get_content_area(gtk::as_dialog(dialog));
    gtk_box_pack_end(gtk::as_box(area), entry, FALSE, FALSE, 0);
    // Needed because showing the dialog does not show widgets added to its content area.
    gtk_widget_show(entry);
    pending->field = gtk::as_entry(entry);
  }
  gtk::connect_owning(dialog, "response", on_response, std::move(pending));
  gtk_widget_show(dialog);
}

void show_message_for_page(GtkWindow* parent, const MessageDialogRequest& request,
                           std::function<void(std::string)> reply) {
  // Worked out here and captured by value, since the answer comes after this function has returned
  // and `request` may be gone. A box with only OK replies null however it is closed; a yes_no box
  // replies "true" for Yes and "false" for No.
  const bool has_answer = request.buttons != MessageButtons::ok;
  show_message_box(parent, request, std::nullopt,
                   [reply = std::move(reply), has_answer](const MessageBoxAnswer& answer) {
                     std::string text(1, kReplyOk);
                     text += !has_answer ? "null" : (answer.accepted ? "true" : "false");
                     reply(std::move(text));
                   });
}

void ask_before_closing(GtkWindow* parent, const std::string& question,
                        std::function<void(bool)> answered) {
  MessageDialogRequest request;
  request.message = question;
  request.title = std::string(config::kProductName);
  request.kind = MessageKind::warning;
  request.buttons = MessageButtons::yes_no;
  show_message_box(parent, request, std::nullopt,
                   [answered = std::move(answered)](const MessageBoxAnswer& answer) {
                     answered(answer.accepted);
                   });
}

}  // namespace tavrin
