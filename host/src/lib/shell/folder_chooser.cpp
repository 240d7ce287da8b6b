/*
 * Turns JSON options into a native GTK file or folder dialog, and the user's choice into one
 * bridge reply string. open_chooser returns as soon as the dialog is shown; the main loop later
 * calls on_response, which builds the reply with chosen_paths_reply and hands it to `done`. A
 * heap-allocated request links the two halves and keeps the dialog alive in between.
 */
#include "folder_chooser.hpp"

#include <utility>

#include "bridge_protocol.hpp"

namespace tavrin {
namespace {

struct ChooserRequest {
  gtk::ObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(std::string)> done;
  bool multiple = false;
};

std::string chosen_paths_reply(GtkFileChooser* chooser, bool multiple) {
  nlohmann::json value;
  if (multiple) {
    value = nlohmann::json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = names; it != nullptr; it = it->next) {
      value.push_back(static_cast<const char*>(it->data));
    }
    // GTK hands over both the list and its strings, so both are freed; the JSON array holds copies
    // by then.
    g_slist_free_full(names, g_free);
  } else {
    g_autofree char* name = gtk_file_chooser_get_filename(chooser);
    value = name != nullptr ? nlohmann::json(name) : nlohmann::json(nullptr);
  }
  // File names need not be UTF-8, and a plain dump would throw on such bytes; `replace` writes
  // U+FFFD in their place.
  return std::string(1, kReplyOk) + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void on_response(GtkNativeDialog* /*dialog*/, gint response, gpointer data) {
  // Takes the request back from the signal, so returning from here frees it and drops its
  // reference to the dialog.
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
  auto* chooser = gtk::as_file_chooser(request->dialog.get());
  request->done(response == GTK_RESPONSE_ACCEPT ? chosen_paths_reply(chooser, request->multiple)
                                                : std::string(1, kReplyOk) + "null");
}

}  // namespace

void open_chooser(GtkWindow* parent, const nlohmann::json& options,
                  std::function<void(std::string)> done) {
  // Options that are not an object, null included, mean a single file and the default title.
  const bool directory = options.is_object() && options.value("directory", false);
  const bool multiple = options.is_object() && options.value("multiple", false);
  std::string title = directory ? "Select Folder" : "Open";
  if (options.is_object()) {
    if (auto it = options.find("title"); it != options.end() && it->is_string()) {
      title = it->get<std::string>();
    }
  }

  auto* request = new ChooserRequest{
      gtk::adopt(gtk_file_chooser_native_new(
          title.c_str(), parent,
          directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
          "_Open", "_Cancel")),
      std::move(done), multiple};
  auto* chooser = gtk::as_file_chooser(request->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  // Without a starting folder the dialog opens on "Recent", which ignores a typed path.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  gtk_native_dialog_set_modal(gtk::as_native_dialog(request->dialog.get()), TRUE);
  g_signal_connect(request->dialog.get(), "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(gtk::as_native_dialog(request->dialog.get()));
}

}  // namespace tavrin
