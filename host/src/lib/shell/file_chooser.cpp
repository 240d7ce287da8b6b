/*
 * Shows native file choosers without blocking and hands the result to a callback. The page's open
 * and save requests and WebKit's own file inputs are all turned into a ChooserSpec for
 * run_chooser, which builds the dialog and leaves its state on the heap until on_response takes it
 * back. The callback gets no value on cancel and a list of paths on accept, and the callers shape
 * that into a JSON reply or an answer to WebKit. The folder of the last accepted choice is shared
 * by all of them.
 */
#include "file_chooser.hpp"

#include <memory>
#include <utility>

#include "bridge_protocol.hpp"

namespace tavrin {
namespace {

// Keeps the dialog and its callback alive between run_chooser returning and the user's response.
struct PendingChooser {
  gtk::ObjectPtr<GtkFileChooserNative> dialog;
  ChooserDone done;
};

// Where the next chooser starts: the folder of the last choice, so picking images in batches does
// not mean walking from the home folder each time.
std::string& last_folder() {
  static std::string folder;
  return folder;
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = names; it != nullptr; it = it->next) {
    paths.emplace_back(static_cast<const char*>(it->data));
  }
  // GTK hands over both the list and its strings, so both are freed once copied.
  g_slist_free_full(names, g_free);
  return paths;
}

void answer_response(PendingChooser& pending, gint response) {
  auto* chooser = gtk::as_file_chooser(pending.dialog.get());
  // Closing or cancelling the dialog leaves the remembered folder untouched.
  if (response != GTK_RESPONSE_ACCEPT) {
    pending.done(std::nullopt);
    return;
  }
  auto paths = chosen_paths(chooser);
  // Stored before the callback runs, so a chooser opened from within the callback already starts
  // there.
  if (g_autofree char* folder = gtk_file_chooser_get_current_folder(chooser)) {
    last_folder() = folder;
  }
  pending.done(std::move(paths));
}

// A GLib callback: nothing thrown may leave it. A choice that cannot be handed on is dropped.
void on_response(GtkNativeDialog* /*dialog*/, gint response, gpointer data) {
  // Takes back the object released by run_chooser; the dialog and callback are freed on return,
  // even after an exception.
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
  try {
    answer_response(*pending, response);
  } catch (...) {
  }
}

std::string json_reply(const nlohmann::json& value) {
  // Appended to, not built with operator+, which GCC 12 at -O3 takes for an overlapping copy.
  std::string reply(1, kReplyOk);
  // File names on Linux may hold bytes that are not UTF-8. The replace handler substitutes them,
  // where the default one would throw and lose the reply.
  reply += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return reply;
}

void on_file_input_chosen(WebKitFileChooserRequest* request,
                          const std::optional<std::vector<std::string>>& paths) {
  if (!paths || paths->empty()) {
    webkit_file_chooser_request_cancel(request);
    return;
  }
  std::vector<const char*> files;
  for (const auto& p : *paths) files.push_back(p.c_str());
  // WebKit expects a null-terminated array. The strings still belong to paths, which outlives the
  // call.
  files.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, files.data());
}

struct FileInput {
  GtkWindow* parent;
  DialogGate* gate;
};

// The request is answered by either cancel or select, and TRUE tells WebKit that it is handled
// here, so its default chooser stays away.
gboolean on_run_file_chooser(WebKitWebView* /*view*/, WebKitFileChooserRequest* request,
                             gpointer data) {
  const auto& input = *static_cast<FileInput*>(data);
  // Without a hold from the gate no dialog is opened, and the page sees a cancelled choice.
  auto hold = input.gate->try_open();
  if (!hold) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  ChooserSpec spec;
  spec.title =
      webkit_file_chooser_request_get_select_multiple(request) ? "Select Images" : "Select Image";
  spec.multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  spec.filter = webkit_file_chooser_request_get_mime_types_filter(request);
  // An accept list of extensions gives WebKit no MIME filter; offer images first all the same.
  g_autoptr(GtkFileFilter) images = nullptr;
  if (spec.filter == nullptr) {
    images = gtk::sink(gtk_file_filter_new());
    gtk_file_filter_set_name(images, "Images");
    gtk_file_filter_add_mime_type(images, "image/*");
    spec.filter = images;
  }
  // The answer comes after this handler has returned, so the request needs a reference of its own.
  // The shared pointer keeps the lambda copyable and drops that reference with its last copy.
  auto held = gtk::retain(request);
  run_chooser(
      input.parent, spec,
      [held = std::shared_ptr<WebKitFileChooserRequest>(held.release(), gtk::GObjectUnref{}),
       hold = *hold](auto paths) mutable {
        // The gate is freed before WebKit gets the answer, so that a dialog the page asks for in
        // response is not refused on account of this one.
        hold.release();
        on_file_input_chosen(held.get(), paths);
      });
  return TRUE;
}

void add_page_filters(GtkFileChooser* chooser, const std::vector<FileFilterRequest>& filters) {
  for (const auto& filter : filters) {
    g_autoptr(GtkFileFilter) made = gtk::sink(gtk_file_filter_new());
    gtk_file_filter_set_name(made, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(made, ("*." + extension).c_str());
      // For the extension "*" the pattern above is "*.*", which misses names without a dot such as
      // README; the plain "*" lets them in.
      if (extension == "*") gtk_file_filter_add_pattern(made, "*");
    }
    gtk_file_chooser_add_filter(chooser, made);
  }
}

}  // namespace

// Returns as soon as the dialog is shown; done is called later from on_response. If both save and
// directory are set, save wins. The spec is only read during this call.
void run_chooser(GtkWindow* parent, const ChooserSpec& spec, ChooserDone done) {
  const GtkFileChooserAction action = spec.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A raw pointer, since ownership passes through the signal's data to on_response.
  auto* pending = new PendingChooser{
      gtk::adopt(gtk_file_chooser_native_new(spec.title.c_str(), parent, action,
                                             spec.save ? "_Save" : "_Open", "_Cancel")),
      std::move(done)};
  auto* chooser = gtk::as_file_chooser(pending->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, spec.multiple ? TRUE : FALSE);
  add_page_filters(chooser, spec.page_filters);
  if (spec.filter != nullptr) {
    gtk_file_chooser_add_filter(chooser, spec.filter);
    // Starts with a floating reference, which the chooser takes over when the filter is added.
    GtkFileFilter* everything = gtk_file_filter_new();
    gtk_file_filter_set_name(everything, "All Files");
    gtk_file_filter_add_pattern(everything, "*");
    gtk_file_chooser_add_filter(chooser, everything);
    // Preselects the given filter; the user can still switch to All Files.
    gtk_file_chooser_set_filter(chooser, spec.filter);
  }
  // Without a starting folder the dialog opens on "Recent", which ignores a typed path.
  const auto& folder = spec.folder.empty() ? last_folder() : spec.folder;
  // The order is the requested folder, then the last one used, then home. With no request and a
  // last choice in /data/pics, the dialog opens on /data/pics.
  gtk_file_chooser_set_current_folder(chooser, folder.empty() ? g_get_home_dir() : folder.c_str());
  if (spec.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!spec.current_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, spec.current_name.c_str());
    }
  }
  gtk_native_dialog_set_modal(gtk::as_native_dialog(pending->dialog.get()), TRUE);
  gtk::connect(pending->dialog.get(), "response", on_response, pending);
  gtk_native_dialog_show(gtk::as_native_dialog(pending->dialog.get()));
}

// The reply gets the JSON for the page and, beside it, the paths as the chooser gave them, without
// the replacement of invalid bytes.
void open_chooser_for_page(GtkWindow* parent, const OpenDialogRequest& request,
                           OpenChooserReply reply) {
  ChooserSpec spec;
  spec.title = request.title;
  spec.directory = request.directory;
  spec.multiple = request.multiple;
  spec.page_filters = request.filters;
  const bool multiple = spec.multiple;
  run_chooser(parent, spec, [reply = std::move(reply), multiple](auto paths) {
    // Cancelling gives null. Choosing /data/a.png gives ["/data/a.png"] when multiple was asked
    // for, otherwise the bare string "/data/a.png".
    if (!paths) return reply(json_reply(nullptr), {});
    if (multiple) return reply(json_reply(*paths), *paths);
    if (paths->empty()) return reply(json_reply(nullptr), {});
    reply(json_reply(paths->front()), {paths->front()});
  });
}

void save_chooser_for_page(GtkWindow* parent, const SaveDialogRequest& request,
                           std::function<void(std::string)> reply) {
  ChooserSpec spec;
  spec.title = request.title;
  spec.save = true;
  spec.folder = request.folder;
  spec.current_name = request.file_name;
  spec.page_filters = request.filters;
  run_chooser(parent, spec, [reply = std::move(reply)](auto paths) {
    // Cancelled and empty choices both reach the page as null.
    if (!paths || paths->empty()) return reply(json_reply(nullptr));
    reply(json_reply(paths->front()));
  });
}

// The signal connection owns the FileInput, but the window and gate in it are borrowed and must
// stay valid as long as the view can ask for files.
void install_file_input_chooser(WebKitWebView* view, GtkWindow* parent, DialogGate& gate) {
  gtk::connect_owning(view, "run-file-chooser", on_run_file_chooser,
                      std::make_unique<FileInput>(FileInput{parent, &gate}));
}

}  // namespace tavrin
