#include "command_bridge.hpp"

#include <unistd.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "command_router.hpp"
#include "file_chooser.hpp"
#include "file_upload.hpp"
#include "keyring.hpp"
#include "message_dialog.hpp"
#include "notification.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"
#include "sync_uploads.hpp"
#include "updater.hpp"
#include "window_queries.hpp"

namespace tavrin {
namespace {

// Sends one reply string back to the waiting promise, once; later sends are ignored. Holds
// objects of the web view, so it is made and released on the main thread only.
class ReplySink {
 public:
  ReplySink(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(static_cast<JSCContext*>(g_object_ref(js))) {}
  ReplySink(const ReplySink&) = delete;
  ReplySink& operator=(const ReplySink&) = delete;
  ~ReplySink() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }

  void send(std::string text) {
    if (reply_ == nullptr) return;
    g_autoptr(GBytes) bytes = gtk::bytes_from_string(std::move(text));
    g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(js_, bytes);
    webkit_script_message_reply_return_value(reply_, value);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

using SharedSink = std::shared_ptr<ReplySink>;

// What a worker needs of one call. The sink stays with the main thread's share of it: the worker
// never touches it, and on_command_done lets it go.
struct PendingCommand {
  BridgeHost* host;
  SharedSink sink;
  SyncState* state;
  BridgeCall call;
  std::string reply;
};

SyncState& fallback_state() {
  static SyncState empty{std::nullopt};
  return empty;
}

// Inside a catch block.
std::string unexpected_failure_text() {
  return "call failed unexpectedly" + current_exception_suffix();
}

void run_command_in_worker(GTask* task, gpointer /*source*/, gpointer data,
                           GCancellable* cancellable) {
  auto* pending = static_cast<PendingCommand*>(data);
  try {
    // Queued when the window closed: nobody waits for the answer any more.
    if (g_cancellable_is_cancelled(cancellable)) {
      pending->reply = failed_reply("call cancelled: the window closed");
    } else {
      pending->reply.assign(1, kReplyOk);
      SyncState& state = pending->state != nullptr ? *pending->state : fallback_state();
      switch (route_command(state, pending->call.command, pending->call.args, pending->reply)) {
        case RouteOutcome::success:
          break;
        case RouteOutcome::failure:
          pending->reply[0] = kReplyFailed;
          break;
        case RouteOutcome::unknown_command:
          pending->reply = failed_reply("Command " + pending->call.command + " not found");
          break;
      }
    }
  } catch (...) {
    pending->reply = failed_reply(unexpected_failure_text());
  }
  g_task_return_boolean(task, TRUE);
}

// On the main thread, once per command, even after the window closed (see
// close_command_bridge): the answer is sent only while the page can still receive it.
void on_command_done(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  auto* pending = static_cast<PendingCommand*>(g_task_get_task_data(gtk::as_task(result)));
  SharedSink sink = std::move(pending->sink);
  BridgeHost& host = *pending->host;
  host.commands_in_flight -= 1;
  if (host.closed) return;
  try {
    sink->send(std::move(pending->reply));
  } catch (...) {
    sink->send(failed_reply(unexpected_failure_text()));
  }
}

void start_command(BridgeHost& host, BridgeCall call, const SharedSink& sink) {
  auto pending = std::make_unique<PendingCommand>(
      PendingCommand{&host, sink, host.state, std::move(call), {}});
  g_autoptr(GTask) task = g_task_new(nullptr, host.cancel.get(), on_command_done, nullptr);
  g_task_set_task_data(task, pending.release(), [](gpointer p) {
    std::unique_ptr<PendingCommand>(static_cast<PendingCommand*>(p));
  });
  host.commands_in_flight += 1;
  g_task_run_in_thread(task, run_command_in_worker);
}

// Ends the process the way closing the window does, with `status`.
void end_process(BridgeHost& host, int status) {
  host.exit_status = status;
  if (host.window != nullptr) gtk_widget_destroy(gtk::as_widget(host.window));
}

// The same program, started anew without arguments; no shell takes part.
Result<void> start_new_instance(const std::filesystem::path& program) {
  if (program.empty()) return fail("restart failed: the program's path is unknown");
  std::string path = program.string();
  gchar* argv[] = {path.data(), nullptr};
  g_autoptr(GError) error = nullptr;
  // A session of its own: whatever ends the old program's process group (a closing terminal, a
  // supervisor) must not take the new one with it.
  const GSpawnChildSetupFunc detach = [](gpointer) { ::setsid(); };
  if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, detach, nullptr, nullptr, &error) ==
      FALSE) {
    return fail(std::string("restart failed: ") + error->message);
  }
  return {};
}

GApplication* application_of(const BridgeHost& host) {
  GtkApplication* app = host.window != nullptr ? gtk_window_get_application(host.window) : nullptr;
  return app != nullptr ? gtk::as_application(app) : nullptr;
}

std::string answer_store_call(BridgeHost& host, const BridgeCall& call) {
  if (host.stores == nullptr) return failed_reply("Settings store not initialized");
  auto answer = host.stores->call(call.command.substr(call.command.find(':') + 1), call.args);
  if (!answer) return failed_reply(answer.error());
  return std::string(1, kReplyOk) + answer.value().dump();
}

// Platform services run on the main thread; each answers through `sink` exactly once.
void answer_platform_call(BridgeHost& host, const BridgeCall& call, const SharedSink& sink) {
  const char* uri = webkit_web_view_get_uri(host.view);
  auto admitted =
      admit_platform_call(config::kMainWindow.label, uri != nullptr ? uri : "", call.command);
  if (!admitted) {
    sink->send(failed_reply(admitted.error()));
    return;
  }
  switch (admitted.value()) {
    case PlatformOp::app_name:
    case PlatformOp::app_version:
    case PlatformOp::app_identifier:
    case PlatformOp::window_title:
    case PlatformOp::window_inner_size:
    case PlatformOp::window_outer_position:
    case PlatformOp::window_is_maximized:
    case PlatformOp::window_toggle_maximize:
      sink->send(answer_window_query(host.window, admitted.value()));
      return;
    case PlatformOp::dialog_open: {
      auto request = read_open_dialog_request(call.args);
      if (!request) {
        sink->send(failed_reply(request.error()));
        return;
      }
      open_chooser_for_page(host.window, request.value(),
                            [sink](std::string answer) { sink->send(std::move(answer)); });
      return;
    }
    case PlatformOp::dialog_message: {
      auto request = read_message_dialog_request(call.command, call.args);
      if (!request) {
        sink->send(failed_reply(request.error()));
        return;
      }
      show_message_for_page(host.window, request.value(),
                            [sink](std::string answer) { sink->send(std::move(answer)); });
      return;
    }
    case PlatformOp::notification_notify:
      sink->send(notify_for_page(application_of(host), call.args));
      return;
    case PlatformOp::keyring_get:
    case PlatformOp::keyring_set:
    case PlatformOp::keyring_delete: {
      auto request = read_keyring_request(call.command, call.args);
      if (!request) {
        sink->send(failed_reply(request.error()));
        return;
      }
      answer_keyring_call(application_of(host), admitted.value(), request.value(),
                          [sink](std::string answer) { sink->send(std::move(answer)); });
      return;
    }
    case PlatformOp::notification_permission:
      // The desktop shows every notification of a running application; there is nothing to ask.
      sink->send(std::string(1, kReplyOk) + "\"granted\"");
      return;
    case PlatformOp::http_fetch:
      sink->send(failed_reply(refuse_http_fetch(call.args)));
      return;
    case PlatformOp::process_exit: {
      auto code = read_exit_code(call.args);
      if (!code) {
        sink->send(failed_reply(code.error()));
        return;
      }
      sink->send(std::string(1, kReplyOk) + "null");
      end_process(host, code.value());
      return;
    }
    case PlatformOp::process_restart: {
      auto started = start_new_instance(host.program);
      if (!started) {
        sink->send(failed_reply(started.error()));
        return;
      }
      sink->send(std::string(1, kReplyOk) + "null");
      end_process(host, 0);
      return;
    }
    case PlatformOp::settings_store:
      sink->send(answer_store_call(host, call));
      return;
    case PlatformOp::updater_check:
    case PlatformOp::updater_download:
    case PlatformOp::updater_install:
    case PlatformOp::updater_download_and_install:
      answer_updater_call(host, admitted.value(),
                          [sink](std::string answer) { sink->send(std::move(answer)); });
      return;
    case PlatformOp::dialog_save: {
      auto request = read_save_dialog_request(call.args);
      if (!request) {
        sink->send(failed_reply(request.error()));
        return;
      }
      save_chooser_for_page(host.window, request.value(),
                            [sink](std::string answer) { sink->send(std::move(answer)); });
      return;
    }
    case PlatformOp::notification_cancel:
      sink->send(cancel_notification_for_page(application_of(host), call.args));
      return;
  }
  sink->send(failed_reply(call.command + " not supported"));
}

void handle_message(BridgeHost& host, JSCValue* message, const SharedSink& sink) {
  if (host.closed || !jsc_value_is_string(message)) {
    sink->send(failed_reply("call refused: not from the application page"));
    return;
  }
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const char* uri = webkit_web_view_get_uri(host.view);
  auto call = accept_bridge_call(std::string_view(data != nullptr ? data : "", size), host.secret,
                                 uri != nullptr ? uri : "", config::kPageOrigin);
  if (!call) {
    sink->send(failed_reply(call.error()));
    return;
  }
  auto& accepted = call.value();
  if (is_platform_service_call(accepted.command)) {
    answer_platform_call(host, accepted, sink);
  } else {
    start_command(host, std::move(accepted), sink);
  }
}

// Every call of the page arrives here; nothing thrown may leave for GLib.
gboolean on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<BridgeHost*>(data);
  try {
    const auto sink = std::make_shared<ReplySink>(reply, jsc_value_get_context(message));
    try {
      handle_message(host, message, sink);
    } catch (...) {
      sink->send(failed_reply(unexpected_failure_text()));
    }
  } catch (...) {
    // Not even a reply could be made; the page's call stays unanswered.
  }
  return TRUE;
}

// `world` null: the page's own world.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  const std::string allow = std::string(config::kPageOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

// Commands run on GLib's shared worker threads, of which only two are kept once idle by default:
// every burst of calls (a run makes its folders four at a time, beside its news and its lists)
// then started threads anew, each opening a connection of its own to the service and closing it
// on exit. Idle threads still go after GLib's idle time.
constexpr gint kIdleWorkerThreadsKept = 12;

}  // namespace

void install_command_bridge(WebKitUserContentManager* manager, BridgeHost& host) {
  g_thread_pool_set_max_unused_threads(kIdleWorkerThreadsKept);
  host.cancel = gtk::adopt(g_cancellable_new());
  const std::string handler(kBridgeHandlerName);
  const std::string world(kBridgeWorldName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                         world.c_str());
  const std::string signal = "script-message-with-reply-received::" + handler;
  gtk::connect(manager, signal.c_str(), on_script_message, &host);

  add_script(manager, page_bridge_script(), nullptr);
  add_script(manager, world_bridge_script(host.secret), world.c_str());
}

void stop_command_bridge(BridgeHost& host) {
  host.closed = true;
  if (host.cancel) g_cancellable_cancel(host.cancel.get());
  upload_cancels().cancel_all();
  sync_upload_runs().stop_all();
}

void close_command_bridge(BridgeHost& host) {
  stop_command_bridge(host);
  // Commands still running hold the state and its database; they finish here, and their
  // completions run on this thread.
  while (host.commands_in_flight > 0) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace tavrin
