#include "command_bridge.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "command_router.hpp"
#include "file_chooser.hpp"
#include "notification.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"

namespace tavrin {
namespace {

// Sends one reply string back to the waiting promise; consumes the reply reference.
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

struct PendingCommand {
  ReplySink sink;
  SyncState* state;
  BridgeCall call;
  std::string reply;
};

SyncState& fallback_state() {
  static SyncState empty{std::nullopt};
  return empty;
}

void run_command_in_worker(GTask* task, gpointer /*source*/, gpointer data,
                           GCancellable* /*cancellable*/) {
  auto* pending = static_cast<PendingCommand*>(data);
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
  g_task_return_boolean(task, TRUE);
}

void on_command_done(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  auto* pending = static_cast<PendingCommand*>(g_task_get_task_data(gtk::as_task(result)));
  pending->sink.send(std::move(pending->reply));
}

void start_command(BridgeHost& host, BridgeCall call, WebKitScriptMessageReply* reply,
                   JSCContext* js) {
  auto* pending = new PendingCommand{ReplySink(reply, js), host.state, std::move(call), {}};
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, on_command_done, nullptr);
  g_task_set_task_data(task, pending, [](gpointer p) {
    std::unique_ptr<PendingCommand>(static_cast<PendingCommand*>(p));
  });
  g_task_run_in_thread(task, run_command_in_worker);
}

// Platform services run on the main thread; each answers through `reply` exactly once.
void answer_platform_call(BridgeHost& host, const BridgeCall& call, WebKitScriptMessageReply* reply,
                          JSCContext* js) {
  if (!platform_call_permitted(config::kMainWindow.label, call.command)) {
    ReplySink(reply, js).send(failed_reply(call.command + " not allowed"));
    return;
  }
  if (call.command == "dialog:open") {
    auto request = read_open_dialog_request(call.args);
    if (!request) {
      ReplySink(reply, js).send(failed_reply(request.error()));
      return;
    }
    auto sink = std::make_shared<ReplySink>(reply, js);
    open_chooser_for_page(host.window, request.value(),
                          [sink](std::string answer) { sink->send(std::move(answer)); });
    return;
  }
  if (call.command == "notification:notify") {
    GtkApplication* app =
        host.window != nullptr ? gtk_window_get_application(host.window) : nullptr;
    ReplySink(reply, js).send(
        notify_for_page(app != nullptr ? gtk::as_application(app) : nullptr, call.args));
    return;
  }
  ReplySink(reply, js).send(failed_reply("Command " + call.command + " not found"));
}

gboolean on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<BridgeHost*>(data);
  JSCContext* js = jsc_value_get_context(message);
  if (!jsc_value_is_string(message)) {
    ReplySink(reply, js).send(failed_reply("call refused: not from the application page"));
    return TRUE;
  }
  g_autofree char* text = jsc_value_to_string(message);
  const char* uri = webkit_web_view_get_uri(host.view);
  auto call = accept_bridge_call(text, host.secret, uri != nullptr ? uri : "", config::kPageOrigin);
  if (!call) {
    ReplySink(reply, js).send(failed_reply(call.error()));
    return TRUE;
  }

  auto& accepted = call.value();
  if (is_platform_service_call(accepted.command)) {
    answer_platform_call(host, accepted, reply, js);
  } else {
    start_command(host, std::move(accepted), reply, js);
  }
  return TRUE;
}

}  // namespace

void install_command_bridge(WebKitUserContentManager* manager, BridgeHost& host) {
  const std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  gtk::connect(manager, signal.c_str(), on_script_message, &host);

  const std::string allow = std::string(config::kPageOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const std::string source = bridge_script(host.secret);
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace tavrin
