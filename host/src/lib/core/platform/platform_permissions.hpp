#pragma once

#include <span>
#include <string_view>

#include "result.hpp"

namespace tavrin {

// Platform services are called as "<service>:<operation>"; the program's own commands have no ':'.
bool is_platform_service_call(std::string_view command);

// The compiled-in permission list: what a page showing `page_uri` in `window_label` may call.
// Only pages of our own scheme in the main window may call anything.
bool platform_call_permitted(std::string_view window_label, std::string_view page_uri,
                             std::string_view command);

// The platform operations that have a handler behind them.
enum class PlatformOp {
  app_name,
  app_version,
  app_identifier,
  window_title,
  window_inner_size,
  window_outer_position,
  window_is_maximized,
  window_toggle_maximize,
  app_shell_version,
  app_package_type,
  app_supports_multiple_windows,
  window_theme,
  window_outer_size,
  window_inner_position,
  window_scale_factor,
  window_is_visible,
  window_is_focused,
  window_is_enabled,
  window_is_minimized,
  window_is_fullscreen,
  window_is_decorated,
  window_is_resizable,
  window_is_maximizable,
  window_is_minimizable,
  window_is_closable,
  window_is_always_on_top,
  window_current_monitor,
  window_primary_monitor,
  window_available_monitors,
  window_monitor_from_point,
  window_cursor_position,
  window_all_windows,
  webview_all_webviews,
  webview_size,
  webview_position,
  webview_toggle_devtools,
  window_set_close_question,
  dialog_open,
  dialog_save,
  dialog_message,
  notification_notify,
  notification_permission,
  notification_cancel,
  http_fetch,
  notification_request_permission,
  notification_is_permission_granted,
  notification_create_channel,
  notification_delete_channel,
  notification_list_channels,
  notification_register_action_types,
  notification_pending,
  notification_active,
  notification_remove_active,
  notification_remove_all_active,
  http_fetch_read_body,
  http_fetch_cancel,
  settings_store,
  path_utility,
  image_resource,  // images and resource handles, which the core registers
  page_event,      // events and the application's events, which the core registers
  process_exit,
  process_restart,
  keyring_get,
  keyring_set,
  keyring_delete,
  updater_check,
  updater_download,
  updater_install,
  updater_download_and_install,
  tray_set_menu,
  tray_set_icon,
  tray_set_title,
  tray_set_tooltip,
  tray_set_visible,
  tray_remove,
  tray_state,
  tray_next_events,
};

// Every platform command that has a handler, by name: the shell registers these (the settings
// store's are the core's), and no other.
struct PlatformCommand {
  std::string_view name;
  PlatformOp op;
};
std::span<const PlatformCommand> platform_commands();

// The permission check, then the handler: "<command> not allowed" for a call the list does not
// permit to this window and page, "<command> not supported" for a permitted one that has no
// handler here.
Result<PlatformOp> admit_platform_call(std::string_view window_label, std::string_view page_uri,
                                       std::string_view command);

}  // namespace tavrin
