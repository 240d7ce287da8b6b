#pragma once

#include "command_bridge.hpp"
#include "page_events.hpp"

namespace tavrin {

// Hands the events meant for the page to the web view, and emits the application's own events
// ("app:focus", "app:theme", "app:resize") as the window and the desktop change.
void install_app_events(BridgeHost& host, EventHub& events);

}  // namespace tavrin
