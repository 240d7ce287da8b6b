#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk_compat.hpp"
#include "platform_requests.hpp"

namespace tavrin {

struct ChooserSpec {
  std::string title;
  bool directory = false;
  bool multiple = false;
  GtkFileFilter* filter = nullptr;  // borrowed; the chooser keeps its own reference
};

// The chosen paths, or nullopt when the user cancelled.
using ChooserDone = std::function<void(std::optional<std::vector<std::string>>)>;

// Shows the native chooser, starting in the folder last chosen from (the home folder at first).
void run_chooser(GtkWindow* parent, const ChooserSpec& spec, ChooserDone done);

// The folder chooser of the bridge; `reply` gets the bridge reply: the chosen path (a list when
// multiple), or null when the user cancels.
void open_chooser_for_page(GtkWindow* parent, const OpenDialogRequest& request,
                           std::function<void(std::string)> reply);

// Answers the page's <input type="file"> with the same chooser instead of WebKit's default one.
void install_file_input_chooser(WebKitWebView* view, GtkWindow* parent);

}  // namespace tavrin
