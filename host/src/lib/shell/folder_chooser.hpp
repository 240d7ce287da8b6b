#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "gtk_compat.hpp"

namespace tavrin {

// Shows the native chooser for `options` ({directory, multiple, title}); `done` receives the
// bridge reply: the chosen path (or list of paths), or null when the user cancels.
void open_chooser(GtkWindow* parent, const nlohmann::json& options,
                  std::function<void(std::string)> done);

}  // namespace tavrin
