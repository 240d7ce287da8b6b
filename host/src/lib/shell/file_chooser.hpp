#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dialog_gate.hpp"
#include "gtk_compat.hpp"
#include "platform_requests.hpp"

namespace tavrin {

struct ChooserSpec {
  std::string title;
  bool directory = false;
  bool multiple = false;
  GtkFileFilter* filter = nullptr;              // borrowed; the chooser keeps its own reference
  std::vector<FileFilterRequest> page_filters;  // the page's choices of file types
  bool save = false;
  std::string folder;        // where to start; empty: where the last chooser was
  std::string current_name;  // save: the proposed file name
};

// The chosen paths, or nullopt when the user cancelled.
using ChooserDone = std::function<void(std::optional<std::vector<std::string>>)>;

// Shows the native chooser, starting in the folder last chosen from (the home folder at first).
void run_chooser(GtkWindow* parent, const ChooserSpec& spec, ChooserDone done);

// The folder chooser of the bridge; `reply` gets the bridge reply: the chosen path (a list when
// multiple), or null when the user cancels; and the paths chosen, none when cancelled.
using OpenChooserReply = std::function<void(std::string reply, std::vector<std::string> chosen)>;
void open_chooser_for_page(GtkWindow* parent, const OpenDialogRequest& request,
                           OpenChooserReply reply);

// The save chooser of the bridge; `reply` gets the chosen path, or null when the user cancels.
// Choosing an existing file asks before it is replaced.
void save_chooser_for_page(GtkWindow* parent, const SaveDialogRequest& request,
                           std::function<void(std::string)> reply);

// Answers the page's <input type="file"> with the same chooser instead of WebKit's default one,
// through `gate`: while another dialog is open the input is answered as cancelled.
void install_file_input_chooser(WebKitWebView* view, GtkWindow* parent, DialogGate& gate);

}  // namespace tavrin
