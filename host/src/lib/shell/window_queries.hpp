#pragma once

#include <string>

#include "command_bridge.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"

namespace tavrin {

// The application information, window and web-view queries of the bridge; returns the bridge
// reply. `op` is one of the app_*, window_* and webview_* operations but monitor_from_point.
std::string answer_window_query(const BridgeHost& host, PlatformOp op);

// "window:monitor_from_point": the monitor holding the point, or null when none does.
std::string answer_monitor_at(const BridgeHost& host, const ScreenPoint& point);

// "light" or "dark": what the desktop's GTK theme looks like to the window's user.
const char* window_theme(GtkWindow* window);

}  // namespace tavrin
