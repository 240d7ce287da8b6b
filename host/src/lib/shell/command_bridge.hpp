#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "gtk_compat.hpp"
#include "settings_store.hpp"
#include "sync_state.hpp"
#include "updater.hpp"

namespace tavrin {

// What the bridge needs from the shell; owned by the shell, outlives every call.
struct BridgeHost {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  SyncState* state = nullptr;        // set by the setup step, before the page can call
  SettingsStores* stores = nullptr;  // likewise
  // The running program, found at start-up: once an update has replaced the file, the kernel
  // names the old one "(deleted)".
  std::filesystem::path program;
  int exit_status = 0;  // what the process ends with once the window is gone
  std::string secret;
  // Main thread only.
  std::size_t commands_in_flight = 0;
  bool closed = false;  // the window is gone: no further call is taken, no answer sent
  gtk::ObjectPtr<GCancellable> cancel;
  UpdaterState updater;
};

// Injects the bridge object into our page's top frame and answers its calls: native commands run
// on worker threads, platform services (the folder chooser) on the main thread.
void install_command_bridge(WebKitUserContentManager* manager, BridgeHost& host);

// Takes no further call and cancels the commands still queued (once the window is gone).
void stop_command_bridge(BridgeHost& host);

// Stops the bridge and waits on the main thread for the commands still running; afterwards
// nothing of the bridge uses the state any more.
void close_command_bridge(BridgeHost& host);

}  // namespace tavrin
