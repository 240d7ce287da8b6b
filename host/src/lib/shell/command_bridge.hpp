#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "command_registry.hpp"
#include "dialog_gate.hpp"
#include "gtk_compat.hpp"
#include "notification_book.hpp"
#include "page_event_queue.hpp"
#include "rate_limit.hpp"
#include "services.hpp"
#include "tray.hpp"

namespace tavrin {

class ReplySink;

// What the bridge needs from the shell; owned by the shell, outlives every call.
struct BridgeHost {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  // Set by the setup step, before the page can call; both outlive every call.
  Services* services = nullptr;
  const CommandRegistry* registry = nullptr;
  // The running program, found at start-up: once an update has replaced the file, the kernel
  // names the old one "(deleted)".
  std::filesystem::path program;
  int exit_status = 0;  // what the process ends with once the window is gone
  // Asked before the window closes while not empty (the page sets it while a sync runs); main
  // thread only.
  std::string close_question;
  std::string secret;
  // Main thread only.
  std::size_t commands_in_flight = 0;
  bool closed = false;  // the window is gone: no further call is taken, no answer sent
  gtk::ObjectPtr<GCancellable> cancel;
  // The replies still owed to the page, by call; main thread only, since they hold objects of the
  // web view.
  std::map<std::uint64_t, std::shared_ptr<ReplySink>> replies;
  std::uint64_t last_call = 0;
  // Every chooser and message box of the window goes through it (main thread only).
  DialogGate dialogs;
  // The page's notifications: a page that loops on them must not flood the desktop.
  RateLimit page_notifications{5, std::chrono::seconds(10)};
  // The page's notification channels, action types and the notifications it has shown.
  NotificationBook notifications;
  // The one thread of the calls that run in order; made on first use.
  GThreadPool* in_order = nullptr;
  // What the desktop tells the page, and the tray icon (null without a session bus); declared
  // after the rest, so that the icon goes first, and its queue answers the page's waiting call.
  PageEventQueue page_events;
  std::unique_ptr<Tray> tray;
};

// Injects the bridge object into our page's top frame and answers its calls, each on the place its
// command was registered for: the main thread, a shared worker, or a thread of its own.
void install_command_bridge(WebKitUserContentManager* manager, BridgeHost& host);

// Takes no further call and cancels the commands still queued (once the window is gone).
void stop_command_bridge(BridgeHost& host);

// Stops the bridge and waits on the main thread for the commands still running; afterwards
// nothing of the bridge uses the state any more.
void close_command_bridge(BridgeHost& host);

// "process:exit" and "process:restart", under the given name: they end the program the way
// closing the window does.
void register_process_exit(CommandRegistry& registry, BridgeHost& host, const std::string& name);
void register_process_restart(CommandRegistry& registry, BridgeHost& host, const std::string& name);

}  // namespace tavrin
