#include "command_bridge.hpp"

#include <unistd.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "bridge_protocol.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"

namespace tavrin {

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

namespace {

using SharedSink = std::shared_ptr<ReplySink>;

// Inside a catch block.
std::string unexpected_failure_text() {
  return CommandRegistry::unexpected_failure("call").message;
}

// One answer on its way from any thread to the main thread.
struct Delivery {
  BridgeHost* host;
  std::uint64_t call;
  Result<std::string> answer;
};

// On the main thread, once per call, even after the window closed (see close_command_bridge):
// the answer is sent only while the page can still receive it.
gboolean deliver_on_main_thread(gpointer data) {
  const auto& delivery = *static_cast<Delivery*>(data);
  BridgeHost& host = *delivery.host;
  const auto found = host.replies.find(delivery.call);
  if (found == host.replies.end()) return G_SOURCE_REMOVE;
  const SharedSink sink = std::move(found->second);
  host.replies.erase(found);
  host.commands_in_flight -= 1;
  if (!host.closed) sink->send(reply_for(delivery.answer));
  return G_SOURCE_REMOVE;
}

// A reply that any thread may answer: the answer travels to the main thread, where the page's
// promise is kept. Every call in flight is counted until its answer got there.
CommandReply reply_through_main_thread(BridgeHost& host, const SharedSink& sink) {
  const std::uint64_t call = ++host.last_call;
  host.replies.emplace(call, sink);
  host.commands_in_flight += 1;
  return CommandReply([&host, call](Result<std::string> answer) {
    auto delivery = std::make_unique<Delivery>(Delivery{&host, call, std::move(answer)});
    // Runs at once when called on the main thread.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT, deliver_on_main_thread, delivery.release(),
        [](gpointer p) { std::unique_ptr<Delivery>(static_cast<Delivery*>(p)); });
  });
}

struct QueuedCall {
  const RegisteredCommand* command;
  nlohmann::json args;
  CommandReply reply;
};

void run_queued_call(const QueuedCall& queued) {
  try {
    queued.command->run(queued.args, queued.reply);
  } catch (...) {
    queued.reply(fail(unexpected_failure_text()));
  }
}

void run_in_worker(GTask* task, gpointer /*source*/, gpointer data, GCancellable* cancellable) {
  const auto& queued = *static_cast<QueuedCall*>(data);
  // Queued when the window closed: nobody waits for the answer any more.
  if (g_cancellable_is_cancelled(cancellable)) {
    queued.reply(fail("call cancelled: the window closed"));
  } else {
    run_queued_call(queued);
  }
  g_task_return_boolean(task, TRUE);
}

void start_in_worker(BridgeHost& host, std::unique_ptr<QueuedCall> queued) {
  g_autoptr(GTask) task = g_task_new(nullptr, host.cancel.get(), nullptr, nullptr);
  g_task_set_task_data(task, queued.release(), [](gpointer p) {
    std::unique_ptr<QueuedCall>(static_cast<QueuedCall*>(p));
  });
  g_task_run_in_thread(task, run_in_worker);
}

// A thread that is not kept for anything else: the call may wait as long as it needs. A thread
// that cannot be made fails the call, nothing more.
void start_on_own_thread(std::unique_ptr<QueuedCall> queued) {
  g_autoptr(GError) error = nullptr;
  auto* data = queued.get();
  GThread* thread = g_thread_try_new(
      data->command->name.c_str(),
      [](gpointer p) -> gpointer {
        const std::unique_ptr<QueuedCall> call(static_cast<QueuedCall*>(p));
        run_queued_call(*call);
        return nullptr;
      },
      data, &error);
  if (thread == nullptr) {
    queued->reply(fail(std::string("call failed: no thread for it: ") + error->message));
    return;
  }
  (void)queued.release();
  g_thread_unref(thread);
}

// A pool of one thread takes its tasks in the order they were pushed.
void start_in_order(BridgeHost& host, std::unique_ptr<QueuedCall> queued) {
  if (host.in_order == nullptr) {
    g_autoptr(GError) error = nullptr;
    host.in_order = g_thread_pool_new(
        [](gpointer p, gpointer cancel) {
          const std::unique_ptr<QueuedCall> call(static_cast<QueuedCall*>(p));
          if (g_cancellable_is_cancelled(static_cast<GCancellable*>(cancel))) {
            call->reply(fail("call cancelled: the window closed"));
          } else {
            run_queued_call(*call);
          }
        },
        host.cancel.get(), 1, FALSE, &error);
    if (host.in_order == nullptr) {
      queued->reply(fail(std::string("call failed: no thread for it: ") + error->message));
      return;
    }
  }
  g_autoptr(GError) error = nullptr;
  auto* data = queued.get();
  if (g_thread_pool_push(host.in_order, data, &error) == FALSE) {
    queued->reply(fail(std::string("call failed: no thread for it: ") + error->message));
    return;
  }
  (void)queued.release();
}

void dispatch(BridgeHost& host, BridgeCall call, const SharedSink& sink) {
  const bool platform = is_platform_service_call(call.command);
  if (platform) {
    const char* uri = webkit_web_view_get_uri(host.view);
    if (!platform_call_permitted(config::kMainWindow.label, uri != nullptr ? uri : "",
                                 call.command)) {
      sink->send(failed_reply(call.command + " not allowed"));
      return;
    }
  }
  const RegisteredCommand* command =
      host.registry != nullptr ? host.registry->find(call.command) : nullptr;
  if (command == nullptr) {
    sink->send(failed_reply(platform ? call.command + " not supported"
                                     : unknown_command_text(call.command)));
    return;
  }
  auto queued = std::make_unique<QueuedCall>(
      QueuedCall{command, std::move(call.args), reply_through_main_thread(host, sink)});
  switch (command->place) {
    case CommandPlace::main_thread:
      run_queued_call(*queued);
      return;
    case CommandPlace::worker:
      start_in_worker(host, std::move(queued));
      return;
    case CommandPlace::own_thread:
      start_on_own_thread(std::move(queued));
      return;
    case CommandPlace::in_order:
      start_in_order(host, std::move(queued));
      return;
  }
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
  dispatch(host, std::move(call).value(), sink);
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

Result<int> read_exit_args(const CommandArgs& args) {
  return read_exit_code(args.all());
}

}  // namespace

void register_process_exit(CommandRegistry& registry, BridgeHost& host, const std::string& name) {
  // The answer goes out before the window does, so that the page hears it.
  registry.add(name, CommandPlace::main_thread, read_exit_args,
               [&host](int code, const CommandReply& reply) {
                 reply(std::string("null"));
                 end_process(host, code);
               });
}

void register_process_restart(CommandRegistry& registry, BridgeHost& host,
                              const std::string& name) {
  registry.add(name, CommandPlace::main_thread, read_no_args,
               [&host](NoArgs, const CommandReply& reply) {
                 auto started = start_new_instance(host.program);
                 if (!started) {
                   reply(std::move(started).take_failure());
                   return;
                 }
                 reply(std::string("null"));
                 end_process(host, 0);
               });
}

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
  host.page_events.close();
  if (host.cancel) g_cancellable_cancel(host.cancel.get());
  if (host.services != nullptr) host.services->upload_runs().close();
}

void close_command_bridge(BridgeHost& host) {
  stop_command_bridge(host);
  // Commands still running hold the services; their answers come to this thread, and they are
  // counted until then.
  while (host.commands_in_flight > 0) g_main_context_iteration(nullptr, TRUE);
  if (host.in_order != nullptr) {
    g_thread_pool_free(host.in_order, FALSE, TRUE);
    host.in_order = nullptr;
  }
}

}  // namespace tavrin
