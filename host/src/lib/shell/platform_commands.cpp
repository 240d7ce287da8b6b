/*
 * Registers the commands that need the window or the desktop, by switching on the operation of
 * each entry in the platform command table. A command's arguments first pass through a reader,
 * which gives a request or a failure. The handler then returns its answer at once, or keeps a
 * CommandReply to call later, as the dialogs, the keyring and the updater do. Services that speak
 * in bridge replies have them turned into command answers by answer_of_reply. The handlers hold
 * the one BridgeHost by reference, so it must outlive the registry, and the dialogs share its
 * gate.
 */
#include "platform_commands.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_protocol.hpp"
#include "file_chooser.hpp"
#include "keyring.hpp"
#include "message_dialog.hpp"
#include "notification.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"
#include "tray_commands.hpp"
#include "updater.hpp"
#include "window_queries.hpp"

namespace tavrin {
namespace {

// The services below answer with a reply of the bridge; the command answers what it carries.
std::function<void(std::string)> replying(const CommandReply& reply) {
  // The reply is captured by copy, because a service may call back after the command's handler has
  // returned and its own reference is gone.
  return [reply](const std::string& bridge_reply) { reply(answer_of_reply(bridge_reply)); };
}

// The folders the user picked count as chosen before the page hears of them, so that the job it
// makes next finds them. Written on a worker: the database may be held by a long scan.
void keep_chosen_then(ChosenFolders& chosen, std::vector<std::string> folders,
                      std::function<void()> then) {
  // Everything the worker needs travels in this one heap object, since the caller's frame is gone
  // by the time the thread runs. `chosen` is a bare pointer, so the ChosenFolders must outlive the
  // task.
  struct Work {
    ChosenFolders* chosen;
    std::vector<std::string> folders;
    std::function<void()> then;
  };
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  auto work = std::make_unique<Work>(Work{&chosen, std::move(folders), std::move(then)});
  // The task owns the work from here on: release() gives up the pointer, and the destroy callback
  // wraps it in a unique_ptr again only to delete it. g_task_run_in_thread takes its own reference
  // to the task, so dropping the local one at the end of this function does not free the work
  // early.
  g_task_set_task_data(task, work.release(),
                       [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
  g_task_run_in_thread(task, [](GTask* done, gpointer, gpointer data, GCancellable*) {
    auto& kept = *static_cast<Work*>(data);
    // An exception must not leave a GLib thread function, which is called from C. Catching it here
    // also means that the continuation below runs whether or not the folders could be kept;
    // otherwise the page would wait for its answer without end. A throw at the second of three
    // folders skips the third.
    try {
      // A folder the database could not keep still counts until the program ends.
      for (const auto& folder : kept.folders) (void)kept.chosen->choose(folder);
    } catch (...) {
    }
    // Called on the worker thread, not on the main one, so whatever is passed as `then` must bear
    // that. It comes after the loop so that the page hears of the folders only once they have been
    // handed over.
    kept.then();
    g_task_return_boolean(done, TRUE);
  });
}

// Null when there is no window, or when the window belongs to no application; callers pass that on
// as it is.
GApplication* application_of(const BridgeHost& host) {
  GtkApplication* app = host.window != nullptr ? gtk_window_get_application(host.window) : nullptr;
  return app != nullptr ? gtk::as_application(app) : nullptr;
}

// The readers from here to read_keyring give the request parsers the one shape the registry takes,
// a function of CommandArgs. Those for messages and the keyring also pass the command's name, as
// the arguments alone do not tell which command was called.
Result<OpenDialogRequest> read_open(const CommandArgs& args) {
  return read_open_dialog_request(args.all());
}
Result<SaveDialogRequest> read_save(const CommandArgs& args) {
  return read_save_dialog_request(args.all());
}
Result<MessageDialogRequest> read_message(const CommandArgs& args) {
  return read_message_dialog_request(args.command(), args.all());
}
Result<ScreenPoint> read_point(const CommandArgs& args) {
  return read_screen_point(args.all());
}
Result<std::optional<std::string>> read_question(const CommandArgs& args) {
  return read_close_question(args.all());
}
Result<KeyringRequest> read_keyring(const CommandArgs& args) {
  return read_keyring_request(args.command(), args.all());
}

// The query for the monitor at a point is the one that takes arguments, so it gets its own reader
// and handler. The other operations share a handler that takes none and captures `op` by value to
// tell them apart when the command runs.
void register_window_query(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                           PlatformOp op) {
  if (op == PlatformOp::window_monitor_from_point) {
    registry.add(name, CommandPlace::main_thread, read_point, [&host](const ScreenPoint& point) {
      return answer_of_reply(answer_monitor_at(host, point));
    });
    return;
  }
  registry.add(name, CommandPlace::main_thread, read_no_args,
               [&host, op](NoArgs) { return answer_of_reply(answer_window_query(host, op)); });
}

// Shows a dialog through `show`, which takes the bridge reply for its answer, unless another
// dialog is open: a page that loops on dialog calls would stack windows without end.
template <class Show>
void show_one_dialog(BridgeHost& host, const CommandReply& reply, Show show) {
  // The gate is asked before anything is shown, and a refusal is answered at once, so the page
  // gets a failure instead of a call that stays open.
  auto hold = host.dialogs.try_open();
  if (!hold) {
    reply(fail(std::string(kDialogAlreadyOpen)));
    return;
  }
  // The hold moves into the callback and so stays in force until the user has answered. It is
  // released before the reply goes out: a page that opens its next dialog as soon as it hears the
  // answer then finds the gate free. In the other order that call could be refused.
  show([reply, hold = *hold](const std::string& bridge_reply) mutable {
    hold.release();
    reply(answer_of_reply(bridge_reply));
  });
}

// Opening does not go through show_one_dialog, because its callback also receives the chosen
// paths, which may have to be kept before the page is answered. It follows the same order by hand:
// take the gate, show, release, reply. Saving and message boxes need the bridge reply alone.
void register_dialog(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                     PlatformOp op) {
  if (op == PlatformOp::dialog_open) {
    registry.add(
        name, CommandPlace::main_thread, read_open,
        [&host](const OpenDialogRequest& request, const CommandReply& reply) {
          auto hold = host.dialogs.try_open();
          if (!hold) {
            reply(fail(std::string(kDialogAlreadyOpen)));
            return;
          }
          // Copied out of the request, which is passed by reference and may be gone when the user
          // closes the chooser.
          const bool folders = request.directory;
          open_chooser_for_page(
              host.window, request,
              [&host, reply, folders, hold = *hold](const std::string& bridge_reply,
                                                    std::vector<std::string> chosen) mutable {
                hold.release();
                // The page is answered directly when files were asked for, when nothing was
                // chosen, or when there are no services to keep folders in. Only picked folders
                // take the detour through the worker: with directory set and two folders chosen,
                // both are offered to chosen_folders() and the reply follows after that.
                if (!folders || chosen.empty() || host.services == nullptr) {
                  reply(answer_of_reply(bridge_reply));
                  return;
                }
                keep_chosen_then(host.services->chosen_folders(), std::move(chosen),
                                 [reply, bridge_reply] { reply(answer_of_reply(bridge_reply)); });
              });
        });
  } else if (op == PlatformOp::dialog_save) {
    registry.add(name, CommandPlace::main_thread, read_save,
                 [&host](const SaveDialogRequest& request, const CommandReply& reply) {
                   // The lambda may capture by reference because show_one_dialog calls it before
                   // returning, if it calls it at all. What outlives the call is `answer`, which
                   // is moved into the chooser.
                   show_one_dialog(host, reply, [&](auto answer) {
                     save_chooser_for_page(host.window, request, std::move(answer));
                   });
                 });
  } else {
    registry.add(name, CommandPlace::main_thread, read_message,
                 [&host](const MessageDialogRequest& request, const CommandReply& reply) {
                   show_one_dialog(host, reply, [&](auto answer) {
                     show_message_for_page(host.window, request, std::move(answer));
                   });
                 });
  }
}

// Handlers answer with JSON text, so an operation with no result gives null and a word needs
// quotes of its own. Operations that speak in bridge replies go through answer_of_reply, while
// those on host.notifications build their text here and pass a failure on unchanged.
void register_notification(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                           PlatformOp op) {
  const auto place = CommandPlace::main_thread;
  switch (op) {
    case PlatformOp::notification_notify:
      // Done once at registration rather than with each notification, so the actions are in place
      // before the first one is sent.
      install_notification_actions(host);
      registry.add(name, place, read_args_as_given, [&host](const nlohmann::json& args) {
        return answer_of_reply(notify_for_page(host, args));
      });
      return;
    case PlatformOp::notification_cancel:
      registry.add(name, place, read_args_as_given, [&host](const nlohmann::json& args) {
        return answer_of_reply(cancel_notification_for_page(host, args));
      });
      return;
    case PlatformOp::notification_remove_active:
    // Both removals share a handler; the flag computed from `op` tells it whether to clear all of
    // them or the ones the arguments name.
    case PlatformOp::notification_remove_all_active:
      registry.add(name, place, read_args_as_given, [&host, op](const nlohmann::json& args) {
        return answer_of_reply(
            remove_active_for_page(host, args, op == PlatformOp::notification_remove_all_active));
      });
      return;
    case PlatformOp::notification_create_channel:
      registry.add(name, place, read_args_as_given,
                   [&host](const nlohmann::json& args) -> Result<std::string> {
                     auto made = host.notifications.create_channel(args);
                     if (!made) return std::move(made).take_failure();
                     return std::string("null");
                   });
      return;
    case PlatformOp::notification_delete_channel:
      registry.add(name, place, read_args_as_given,
                   [&host](const nlohmann::json& args) -> Result<std::string> {
                     auto deleted = host.notifications.delete_channel(args);
                     if (!deleted) return std::move(deleted).take_failure();
                     // The answer tells the page whether the deletion took effect, as a JSON
                     // boolean; a failure has already left above.
                     return std::string(deleted.value() ? "true" : "false");
                   });
      return;
    case PlatformOp::notification_list_channels:
      registry.add(name, place, read_no_args, [&host](NoArgs) -> Result<std::string> {
        return host.notifications.channels().dump();
      });
      return;
    case PlatformOp::notification_register_action_types:
      registry.add(name, place, read_args_as_given,
                   [&host](const nlohmann::json& args) -> Result<std::string> {
                     auto registered = host.notifications.register_action_types(args);
                     if (!registered) return std::move(registered).take_failure();
                     return std::string("null");
                   });
      return;
    case PlatformOp::notification_active:
      registry.add(name, place, read_no_args, [&host](NoArgs) -> Result<std::string> {
        return host.notifications.active().dump();
      });
      return;
    case PlatformOp::notification_pending:
      // Nothing is ever scheduled for later: every notification is shown when it is sent.
      registry.add(name, place, read_no_args,
                   [](NoArgs) -> Result<std::string> { return std::string("[]"); });
      return;
    // This question takes a JSON boolean, while the permission and request operations, which fall
    // to the default below, take the JSON string "granted", quotes included.
    case PlatformOp::notification_is_permission_granted:
      registry.add(name, place, read_no_args,
                   [](NoArgs) -> Result<std::string> { return std::string("true"); });
      return;
    default:
      // The desktop shows every notification of a running application; there is nothing to ask.
      registry.add(name, place, read_no_args,
                   [](NoArgs) -> Result<std::string> { return std::string("\"granted\""); });
      return;
  }
}

void register_keyring(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                      PlatformOp op) {
  registry.add(name, CommandPlace::main_thread, read_keyring,
               [&host, op](const KeyringRequest& request, const CommandReply& reply) {
                 // The application is looked up when the call comes, not when the command is
                 // registered, so a window set on the host in between is taken into account. The
                 // answer arrives through the callback, possibly after this handler has returned.
                 answer_keyring_call(application_of(host), op, request, replying(reply));
               });
}

void register_updater(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                      PlatformOp op) {
  registry.add(name, CommandPlace::main_thread, read_no_args,
               [&host, op](NoArgs, const CommandReply& reply) {
                 // The four updater operations differ only in `op`; the result comes through the
                 // callback, so a long download need not end before the handler returns.
                 answer_updater_call(host, op, replying(reply));
               });
}

// Each operation is listed and there is no default, so a compiler that warns about unhandled
// enumerators points here when a new PlatformOp is added. Keep it so: with a default, a new
// command could go unregistered without a word. An operation also has to be handled in the helper
// it is sent to.
void register_platform_command(CommandRegistry& registry, BridgeHost& host,
                               const PlatformCommand& command) {
  const std::string name(command.name);
  switch (command.op) {
    case PlatformOp::app_name:
    case PlatformOp::app_version:
    case PlatformOp::app_identifier:
    case PlatformOp::window_title:
    case PlatformOp::window_inner_size:
    case PlatformOp::window_outer_position:
    case PlatformOp::window_is_maximized:
    case PlatformOp::window_toggle_maximize:
    case PlatformOp::app_shell_version:
    case PlatformOp::app_package_type:
    case PlatformOp::app_supports_multiple_windows:
    case PlatformOp::window_theme:
    case PlatformOp::window_outer_size:
    case PlatformOp::window_inner_position:
    case PlatformOp::window_scale_factor:
    case PlatformOp::window_is_visible:
    case PlatformOp::window_is_focused:
    case PlatformOp::window_is_enabled:
    case PlatformOp::window_is_minimized:
    case PlatformOp::window_is_fullscreen:
    case PlatformOp::window_is_decorated:
    case PlatformOp::window_is_resizable:
    case PlatformOp::window_is_maximizable:
    case PlatformOp::window_is_minimizable:
    case PlatformOp::window_is_closable:
    case PlatformOp::window_is_always_on_top:
    case PlatformOp::window_current_monitor:
    case PlatformOp::window_primary_monitor:
    case PlatformOp::window_available_monitors:
    case PlatformOp::window_monitor_from_point:
    case PlatformOp::window_cursor_position:
    case PlatformOp::window_all_windows:
    case PlatformOp::webview_all_webviews:
    case PlatformOp::webview_size:
    case PlatformOp::webview_position:
    case PlatformOp::webview_toggle_devtools:
      register_window_query(registry, host, name, command.op);
      return;
    case PlatformOp::window_set_close_question:
      registry.add(name, CommandPlace::main_thread, read_question,
                   [&host](const std::optional<std::string>& question) -> Result<std::string> {
                     // A call without a question overwrites the one stored earlier, so the page
                     // can take its question back.
                     host.close_question = question.value_or("");
                     return std::string("null");
                   });
      return;
    case PlatformOp::dialog_open:
    case PlatformOp::dialog_save:
    case PlatformOp::dialog_message:
      register_dialog(registry, host, name, command.op);
      return;
    case PlatformOp::notification_notify:
    case PlatformOp::notification_permission:
    case PlatformOp::notification_cancel:
    case PlatformOp::notification_request_permission:
    case PlatformOp::notification_is_permission_granted:
    case PlatformOp::notification_create_channel:
    case PlatformOp::notification_delete_channel:
    case PlatformOp::notification_list_channels:
    case PlatformOp::notification_register_action_types:
    case PlatformOp::notification_pending:
    case PlatformOp::notification_active:
    case PlatformOp::notification_remove_active:
    case PlatformOp::notification_remove_all_active:
      register_notification(registry, host, name, command.op);
      return;
    // The fetch commands are registered although they end in a failure whatever the arguments: the
    // page then gets the text of the refusal rather than the answer for an unknown command.
    case PlatformOp::http_fetch:
      registry.add(name, CommandPlace::main_thread, read_args_as_given,
                   [](const nlohmann::json& args) -> Result<std::string> {
                     return fail(refuse_http_fetch(args));
                   });
      return;
    case PlatformOp::http_fetch_read_body:
    case PlatformOp::http_fetch_cancel:
      registry.add(name, CommandPlace::main_thread, read_args_as_given,
                   [name](const nlohmann::json& args) -> Result<std::string> {
                     return fail(refuse_http_request_call(name, args));
                   });
      return;
    case PlatformOp::process_exit:
      register_process_exit(registry, host, name);
      return;
    case PlatformOp::process_restart:
      register_process_restart(registry, host, name);
      return;
    case PlatformOp::keyring_get:
    case PlatformOp::keyring_set:
    case PlatformOp::keyring_delete:
      register_keyring(registry, host, name, command.op);
      return;
    case PlatformOp::updater_check:
    case PlatformOp::updater_download:
    case PlatformOp::updater_install:
    case PlatformOp::updater_download_and_install:
      register_updater(registry, host, name, command.op);
      return;
    case PlatformOp::tray_set_menu:
    case PlatformOp::tray_set_icon:
    case PlatformOp::tray_set_title:
    case PlatformOp::tray_set_tooltip:
    case PlatformOp::tray_set_visible:
    case PlatformOp::tray_remove:
    case PlatformOp::tray_state:
    case PlatformOp::tray_next_events:
      register_tray_command(registry, host, name, command.op);
      return;
    case PlatformOp::settings_store:
    case PlatformOp::path_utility:
    case PlatformOp::page_event:
    case PlatformOp::image_resource:
      return;  // these need no window: the core registers them
  }
}

}  // namespace

// Call this with a host that stays where it is for as long as commands can arrive, because
// handlers keep a reference to it. The handlers in this namespace read host.window and
// host.services when they run, not now.
void register_shell_commands(CommandRegistry& registry, BridgeHost& host) {
  for (const PlatformCommand& command : platform_commands()) {
    register_platform_command(registry, host, command);
  }
}

}  // namespace tavrin
