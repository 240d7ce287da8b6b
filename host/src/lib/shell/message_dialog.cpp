#include "message_dialog.hpp"

#include <memory>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"

namespace tavrin {
namespace {

struct PendingMessage {
  MessageButtons buttons;
  std::function<void(std::string)> reply;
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
  std::string answer(1, kReplyOk);
  if (pending->buttons == MessageButtons::ok) {
    answer += "null";
  } else {
    answer += response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK ? "true" : "false";
  }
  try {
    pending->reply(std::move(answer));
  } catch (...) {
    // The page's call stays unanswered; nothing may leave for GLib.
  }
  gtk_widget_destroy(gtk::as_widget(dialog));
}

void on_close_answered(GtkDialog* dialog, gint response, gpointer data) {
  const auto& answered = *static_cast<std::function<void(bool)>*>(data);
  // Destroyed first: the answer may close the window the box belongs to.
  gtk_widget_destroy(gtk::as_widget(dialog));
  try {
    answered(response == GTK_RESPONSE_YES);
  } catch (...) {
    // Nothing may leave for GLib.
  }
}

}  // namespace

void ask_before_closing(GtkWindow* parent, const std::string& question,
                        std::function<void(bool)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question.c_str());
  gtk_window_set_title(gtk::as_window(dialog), std::string(config::kProductName).c_str());
  gtk_dialog_set_default_response(gtk::as_dialog(dialog), GTK_RESPONSE_NO);
  auto owned = std::make_unique<std::function<void(bool)>>(std::move(answered));
  gtk::connect_owned(
      dialog, "response", on_close_answered, owned.release(),
      [](gpointer data, GClosure* /*closure*/) {
        std::unique_ptr<std::function<void(bool)>>(static_cast<std::function<void(bool)>*>(data));
      });
  gtk_widget_show(dialog);
}

void show_message_for_page(GtkWindow* parent, const MessageDialogRequest& request,
                           std::function<void(std::string)> reply) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request.kind), buttons_type(request.buttons), "%s", request.message.c_str());
  gtk_window_set_title(gtk::as_window(dialog), request.title.c_str());
  auto pending =
      std::make_unique<PendingMessage>(PendingMessage{request.buttons, std::move(reply)});
  gtk::connect_owned(dialog, "response", on_response, pending.release(),
                     [](gpointer data, GClosure* /*closure*/) {
                       std::unique_ptr<PendingMessage>(static_cast<PendingMessage*>(data));
                     });
  gtk_widget_show(dialog);
}

}  // namespace tavrin
