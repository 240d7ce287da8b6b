#pragma once

#include <string>

#include "gtk_compat.hpp"
#include "platform_permissions.hpp"

namespace tavrin {

// The application information and window queries of the bridge, for `window`; returns the bridge
// reply. `op` is one of the app_* and window_* operations.
std::string answer_window_query(GtkWindow* window, PlatformOp op);

}  // namespace tavrin
