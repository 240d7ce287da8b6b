#include "platform_commands.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge_protocol.hpp"
#include "file_chooser.hpp"
#include "keyring.hpp"
#include "message_dialog.hpp"
#include "notification.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"
#include "updater.hpp"
#include "window_queries.hpp"

namespace tavrin {
namespace {

// The services below answer with a reply of the bridge; the command answers what it carries.
std::function<void(std::string)> replying(const CommandReply& reply) {
  return [reply](const std::string& bridge_reply) { reply(answer_of_reply(bridge_reply)); };
}

GApplication* application_of(const BridgeHost& host) {
  GtkApplication* app = host.window != nullptr ? gtk_window_get_application(host.window) : nullptr;
  return app != nullptr ? gtk::as_application(app) : nullptr;
}

Result<OpenDialogRequest> read_open(const CommandArgs& args) {
  return read_open_dialog_request(args.all());
}
Result<SaveDialogRequest> read_save(const CommandArgs& args) {
  return read_save_dialog_request(args.all());
}
Result<MessageDialogRequest> read_message(const CommandArgs& args) {
  return read_message_dialog_request(args.command(), args.all());
}
Result<KeyringRequest> read_keyring(const CommandArgs& args) {
  return read_keyring_request(args.command(), args.all());
}

void register_window_queries(CommandRegistry& registry, BridgeHost& host) {
  static constexpr std::pair<std::string_view, PlatformOp> kQueries[] = {
      {"app:name", PlatformOp::app_name},
      {"app:version", PlatformOp::app_version},
      {"app:identifier", PlatformOp::app_identifier},
      {"window:title", PlatformOp::window_title},
      {"window:inner_size", PlatformOp::window_inner_size},
      {"window:outer_position", PlatformOp::window_outer_position},
      {"window:is_maximized", PlatformOp::window_is_maximized},
      {"window:toggle_maximize", PlatformOp::window_toggle_maximize},
  };
  for (const auto& [name, op] : kQueries) {
    registry.add(
        std::string(name), CommandPlace::main_thread, read_no_args,
        [&host, op = op](NoArgs) { return answer_of_reply(answer_window_query(host.window, op)); });
  }
}

void register_dialogs(CommandRegistry& registry, BridgeHost& host) {
  registry.add("dialog:open", CommandPlace::main_thread, read_open,
               [&host](const OpenDialogRequest& request, const CommandReply& reply) {
                 open_chooser_for_page(host.window, request, replying(reply));
               });
  registry.add("dialog:save", CommandPlace::main_thread, read_save,
               [&host](const SaveDialogRequest& request, const CommandReply& reply) {
                 save_chooser_for_page(host.window, request, replying(reply));
               });
  for (const char* name : {"dialog:message", "dialog:ask", "dialog:confirm"}) {
    registry.add(name, CommandPlace::main_thread, read_message,
                 [&host](const MessageDialogRequest& request, const CommandReply& reply) {
                   show_message_for_page(host.window, request, replying(reply));
                 });
  }
}

void register_notifications(CommandRegistry& registry, BridgeHost& host) {
  registry.add("notification:notify", CommandPlace::main_thread, read_args_as_given,
               [&host](const nlohmann::json& args) {
                 return answer_of_reply(notify_for_page(application_of(host), args));
               });
  registry.add("notification:cancel", CommandPlace::main_thread, read_args_as_given,
               [&host](const nlohmann::json& args) {
                 return answer_of_reply(cancel_notification_for_page(application_of(host), args));
               });
  // The desktop shows every notification of a running application; there is nothing to ask.
  registry.add("notification:permission", CommandPlace::main_thread, read_no_args,
               [](NoArgs) -> Result<std::string> { return std::string("\"granted\""); });
}

void register_keyring(CommandRegistry& registry, BridgeHost& host) {
  static constexpr std::pair<std::string_view, PlatformOp> kOperations[] = {
      {"keyring:get", PlatformOp::keyring_get},
      {"keyring:set", PlatformOp::keyring_set},
      {"keyring:delete", PlatformOp::keyring_delete},
  };
  for (const auto& [name, op] : kOperations) {
    registry.add(std::string(name), CommandPlace::main_thread, read_keyring,
                 [&host, op = op](const KeyringRequest& request, const CommandReply& reply) {
                   answer_keyring_call(application_of(host), op, request, replying(reply));
                 });
  }
}

void register_updater(CommandRegistry& registry, BridgeHost& host) {
  static constexpr std::pair<std::string_view, PlatformOp> kOperations[] = {
      {"updater:check", PlatformOp::updater_check},
      {"updater:download", PlatformOp::updater_download},
      {"updater:install", PlatformOp::updater_install},
      {"updater:download_and_install", PlatformOp::updater_download_and_install},
  };
  for (const auto& [name, op] : kOperations) {
    registry.add(std::string(name), CommandPlace::main_thread, read_no_args,
                 [&host, op = op](NoArgs, const CommandReply& reply) {
                   answer_updater_call(host, op, replying(reply));
                 });
  }
}

}  // namespace

void register_shell_commands(CommandRegistry& registry, BridgeHost& host) {
  register_window_queries(registry, host);
  register_dialogs(registry, host);
  register_notifications(registry, host);
  register_keyring(registry, host);
  register_updater(registry, host);
  register_process_commands(registry, host);
  registry.add("http:fetch", CommandPlace::main_thread, read_args_as_given,
               [](const nlohmann::json& args) -> Result<std::string> {
                 return fail(refuse_http_fetch(args));
               });
}

}  // namespace tavrin
