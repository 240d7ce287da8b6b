/*
 * Decides whether a page may make a platform call and which operation the call stands for.
 * admit_platform_call first has platform_call_permitted hold the window, the page's address and
 * the command against the compiled-in configuration, then looks the name up in the command table.
 * The permission list and the table are independent: a row in the table grants nothing, and a
 * permission does not bring a handler with it. Both are fixed when the program is built and no
 * state is kept, so the same three inputs get the same answer each time.
 */
#include "platform_permissions.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app_config.hpp"
#include "page_server.hpp"
#include "permissions.hpp"

namespace tavrin {
namespace {

// An entry is either a full command name or a service followed by ":*". With "store:*" the text
// compared is "store:", so "store:get" is covered and "storefront:get" is not. An asterisk
// anywhere else is an ordinary character: "store:g*" covers only a command of exactly that name.
bool entry_covers(std::string_view entry, std::string_view command) {
  if (entry.ends_with(":*")) {
    const std::string_view service = entry.substr(0, entry.size() - 1);  // keeps the ':'
    // The length test leaves out the bare "store:", which names no operation.
    return command.size() > service.size() && command.starts_with(service);
  }
  return entry == command;
}

// Maps each command name to its operation. The array size is written out and has to grow with each
// new row: one row too many does not compile, while one too few leaves an entry with an empty name
// and the first PlatformOp value. Names must be unique, because the search takes the first match
// and a second row would not be reached. Operations may repeat: "dialog:message", "dialog:ask" and
// "dialog:confirm" share one, as do the "store:" and the "path:" commands, so a handler for those
// needs the command's name as well.
constexpr std::array<PlatformCommand, 108> kPlatformCommands{{
    {"app:name", PlatformOp::app_name},
    {"app:version", PlatformOp::app_version},
    {"app:identifier", PlatformOp::app_identifier},
    {"window:title", PlatformOp::window_title},
    {"window:inner_size", PlatformOp::window_inner_size},
    {"window:outer_position", PlatformOp::window_outer_position},
    {"window:is_maximized", PlatformOp::window_is_maximized},
    {"window:toggle_maximize", PlatformOp::window_toggle_maximize},
    {"app:shell_version", PlatformOp::app_shell_version},
    {"app:package_type", PlatformOp::app_package_type},
    {"app:supports_multiple_windows", PlatformOp::app_supports_multiple_windows},
    {"window:theme", PlatformOp::window_theme},
    {"window:outer_size", PlatformOp::window_outer_size},
    {"window:inner_position", PlatformOp::window_inner_position},
    {"window:scale_factor", PlatformOp::window_scale_factor},
    {"window:is_visible", PlatformOp::window_is_visible},
    {"window:is_focused", PlatformOp::window_is_focused},
    {"window:is_enabled", PlatformOp::window_is_enabled},
    {"window:is_minimized", PlatformOp::window_is_minimized},
    {"window:is_fullscreen", PlatformOp::window_is_fullscreen},
    {"window:is_decorated", PlatformOp::window_is_decorated},
    {"window:is_resizable", PlatformOp::window_is_resizable},
    {"window:is_maximizable", PlatformOp::window_is_maximizable},
    {"window:is_minimizable", PlatformOp::window_is_minimizable},
    {"window:is_closable", PlatformOp::window_is_closable},
    {"window:is_always_on_top", PlatformOp::window_is_always_on_top},
    {"window:current_monitor", PlatformOp::window_current_monitor},
    {"window:primary_monitor", PlatformOp::window_primary_monitor},
    {"window:available_monitors", PlatformOp::window_available_monitors},
    {"window:monitor_from_point", PlatformOp::window_monitor_from_point},
    {"window:cursor_position", PlatformOp::window_cursor_position},
    {"window:all_windows", PlatformOp::window_all_windows},
    {"webview:all_webviews", PlatformOp::webview_all_webviews},
    {"webview:size", PlatformOp::webview_size},
    {"webview:position", PlatformOp::webview_position},
    {"webview:toggle_devtools", PlatformOp::webview_toggle_devtools},
    {"window:set_close_question", PlatformOp::window_set_close_question},
    {"dialog:open", PlatformOp::dialog_open},
    {"dialog:save", PlatformOp::dialog_save},
    {"dialog:message", PlatformOp::dialog_message},
    {"dialog:ask", PlatformOp::dialog_message},
    {"dialog:confirm", PlatformOp::dialog_message},
    {"notification:notify", PlatformOp::notification_notify},
    {"notification:permission", PlatformOp::notification_permission},
    {"notification:cancel", PlatformOp::notification_cancel},
    {"http:fetch", PlatformOp::http_fetch},
    {"notification:request_permission", PlatformOp::notification_request_permission},
    {"notification:is_permission_granted", PlatformOp::notification_is_permission_granted},
    {"notification:create_channel", PlatformOp::notification_create_channel},
    {"notification:delete_channel", PlatformOp::notification_delete_channel},
    {"notification:list_channels", PlatformOp::notification_list_channels},
    {"notification:register_action_types", PlatformOp::notification_register_action_types},
    {"notification:pending", PlatformOp::notification_pending},
    {"notification:active", PlatformOp::notification_active},
    {"notification:remove_active", PlatformOp::notification_remove_active},
    {"notification:remove_all_active", PlatformOp::notification_remove_all_active},
    {"http:fetch_read_body", PlatformOp::http_fetch_read_body},
    {"http:fetch_cancel", PlatformOp::http_fetch_cancel},
    {"process:exit", PlatformOp::process_exit},
    {"process:restart", PlatformOp::process_restart},
    {"keyring:get", PlatformOp::keyring_get},
    {"keyring:set", PlatformOp::keyring_set},
    {"keyring:delete", PlatformOp::keyring_delete},
    {"updater:check", PlatformOp::updater_check},
    {"updater:download", PlatformOp::updater_download},
    {"updater:install", PlatformOp::updater_install},
    {"updater:download_and_install", PlatformOp::updater_download_and_install},
    {"store:load", PlatformOp::settings_store},
    {"store:get", PlatformOp::settings_store},
    {"store:set", PlatformOp::settings_store},
    {"store:has", PlatformOp::settings_store},
    {"store:delete", PlatformOp::settings_store},
    {"store:keys", PlatformOp::settings_store},
    {"store:values", PlatformOp::settings_store},
    {"store:entries", PlatformOp::settings_store},
    {"store:length", PlatformOp::settings_store},
    {"store:clear", PlatformOp::settings_store},
    {"store:reset", PlatformOp::settings_store},
    {"store:reload", PlatformOp::settings_store},
    {"store:save", PlatformOp::settings_store},
    {"tray:set_menu", PlatformOp::tray_set_menu},
    {"tray:set_icon", PlatformOp::tray_set_icon},
    {"tray:set_title", PlatformOp::tray_set_title},
    {"tray:set_tooltip", PlatformOp::tray_set_tooltip},
    {"tray:set_visible", PlatformOp::tray_set_visible},
    {"tray:remove", PlatformOp::tray_remove},
    {"tray:state", PlatformOp::tray_state},
    {"tray:next_events", PlatformOp::tray_next_events},
    {"path:resolve_directory", PlatformOp::path_utility},
    {"path:resolve", PlatformOp::path_utility},
    {"path:join", PlatformOp::path_utility},
    {"path:normalize", PlatformOp::path_utility},
    {"path:dirname", PlatformOp::path_utility},
    {"path:basename", PlatformOp::path_utility},
    {"path:extname", PlatformOp::path_utility},
    {"path:is_absolute", PlatformOp::path_utility},
    {"image:from_bytes", PlatformOp::image_resource},
    {"image:from_path", PlatformOp::image_resource},
    {"image:from_rgba", PlatformOp::image_resource},
    {"image:rgba", PlatformOp::image_resource},
    {"image:size", PlatformOp::image_resource},
    {"resources:close", PlatformOp::image_resource},
    {"app:listen", PlatformOp::page_event},
    {"app:unlisten", PlatformOp::page_event},
    {"event:emit", PlatformOp::page_event},
    {"event:emit_to", PlatformOp::page_event},
    {"event:listen", PlatformOp::page_event},
    {"event:unlisten", PlatformOp::page_event},
}};

}  // namespace

// The span looks into a constant array that lasts as long as the program, so a caller may keep it.
std::span<const PlatformCommand> platform_commands() {
  return kPlatformCommands;
}

// A colon anywhere is enough, and the form is not checked further: "a:" counts too. The answer
// sorts calls into two kinds and permits nothing; that is left to admit_platform_call.
bool is_platform_service_call(std::string_view command) {
  return command.find(':') != std::string_view::npos;
}

// All three conditions must hold: the window, the page and the command. Labels and command names
// are compared byte by byte, so a difference in case is a refusal.
bool platform_call_permitted(std::string_view window_label, std::string_view page_uri,
                             std::string_view command) {
  if (window_label != config::kPermittedWindow) return false;
  // The window's label alone does not settle it, since a window can move on to another address.
  // The page is therefore tested for each call, with the address the caller passes in.
  if (!is_page_url(page_uri, config::kPageOrigin)) return false;
  // One covering entry is enough, and entries can only grant: none takes back what another allows.
  // With an empty list any_of is false, so nothing is permitted.
  return std::any_of(config::kPermittedCalls.begin(), config::kPermittedCalls.end(),
                     [command](std::string_view entry) { return entry_covers(entry, command); });
}

// Gives the operation and does not run it; the caller keeps the command name for operations that
// several names share. For "dialog:ask", once permitted, the answer is dialog_message.
Result<PlatformOp> admit_platform_call(std::string_view window_label, std::string_view page_uri,
                                       std::string_view command) {
  // Comes before the lookup, so a call that is not permitted gets the same kind of refusal whether
  // or not the table knows its name.
  if (!platform_call_permitted(window_label, page_uri, command)) {
    return fail(std::string(command) + " not allowed");
  }
  const auto* built =
      std::find_if(kPlatformCommands.begin(), kPlatformCommands.end(),
                   [command](const PlatformCommand& entry) { return entry.name == command; });
  // Reached by way of a wildcard, for example: "store:*" covers "store:rename", for which the
  // table has no row.
  if (built == kPlatformCommands.end()) {
    return fail(std::string(command) + " not supported");
  }
  return built->op;
}

}  // namespace tavrin
