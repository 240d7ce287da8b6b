#include "page_dialogs.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "message_dialog.hpp"

namespace tavrin {
namespace {

struct PageDialogs {
  GtkWindow* parent;
  DialogGate* gate;
};

struct ScriptDialogUnref {
  void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
using HeldScriptDialog = std::shared_ptr<WebKitScriptDialog>;

// Sets the page's answer; the page's script waits until the dialog is closed (at the end of the
// signal's handling, unless it was kept).
void answer(WebKitScriptDialog* dialog, const MessageBoxAnswer& answer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, answer.accepted ? TRUE : FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the prompt answers null, as a cancelled one does.
      if (answer.accepted) webkit_script_dialog_prompt_set_text(dialog, answer.text.c_str());
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
}

MessageDialogRequest request_for(WebKitScriptDialog* dialog) {
  MessageDialogRequest request;
  request.title = std::string(config::kProductName);
  const char* message = webkit_script_dialog_get_message(dialog);
  request.message = message != nullptr ? message : "";
  request.buttons = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_ALERT
                        ? MessageButtons::ok
                        : MessageButtons::ok_cancel;
  return request;
}

// A GLib callback: nothing thrown may leave it. TRUE: the page's dialog is ours to answer.
gboolean on_script_dialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog, gpointer data) {
  const auto& dialogs = *static_cast<PageDialogs*>(data);
  try {
    auto hold = dialogs.gate->try_open();
    if (!hold) {
      answer(dialog, MessageBoxAnswer{});
      return TRUE;
    }
    std::optional<std::string> field;
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
      field = text != nullptr ? text : "";
    }
    const HeldScriptDialog held(webkit_script_dialog_ref(dialog), ScriptDialogUnref{});
    show_message_box(dialogs.parent, request_for(dialog), field,
                     [held, hold = *hold](const MessageBoxAnswer& given) mutable {
                       hold.release();
                       answer(held.get(), given);
                       webkit_script_dialog_close(held.get());
                     });
  } catch (...) {
    answer(dialog, MessageBoxAnswer{});
  }
  return TRUE;
}

}  // namespace

void install_page_dialogs(WebKitWebView* view, GtkWindow* parent, DialogGate& gate) {
  gtk::connect_owning(view, "script-dialog", on_script_dialog,
                      std::make_unique<PageDialogs>(PageDialogs{parent, &gate}));
}

}  // namespace tavrin
