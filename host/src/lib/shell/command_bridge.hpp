#pragma once

#include <string>

#include "gtk_compat.hpp"
#include "sync_state.hpp"

namespace tavrin {

// What the bridge needs from the shell; owned by the shell, outlives every call.
struct BridgeHost {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  SyncState* state = nullptr;  // set by the setup step, before the page can call
  std::string secret;
};

// Injects the bridge object into our page's top frame and answers its calls: native commands run
// on worker threads, platform services (the folder chooser) on the main thread.
void install_command_bridge(WebKitUserContentManager* manager, BridgeHost& host);

}  // namespace tavrin
