#pragma once

// The permission list: the platform-service operations that pages of our own scheme, in the main
// window, may call. Pages of any other origin, and any other window, may call none. An entry
// "<service>:*" permits every operation of that service.
#include <array>
#include <string_view>

namespace tavrin::config {

inline constexpr std::string_view kPermittedWindow = "main";

inline constexpr std::array<std::string_view, 76> kPermittedCalls{
    // application information
    "app:name",
    "app:version",
    "app:identifier",
    "app:shell_version",
    "app:package_type",
    "app:supports_multiple_windows",
    "app:listen",
    "app:unlisten",
    // events
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    // window queries, and the changes allowed
    "window:title",
    "window:theme",
    "window:inner_size",
    "window:outer_size",
    "window:inner_position",
    "window:outer_position",
    "window:scale_factor",
    "window:is_visible",
    "window:is_focused",
    "window:is_enabled",
    "window:is_maximized",
    "window:is_minimized",
    "window:is_fullscreen",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_always_on_top",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:all_windows",
    "window:toggle_maximize",
    "window:set_close_question",
    // web-view queries
    "webview:all_webviews",
    "webview:size",
    "webview:position",
    "webview:toggle_devtools",
    // path utilities
    "path:resolve_directory",
    "path:resolve",
    "path:join",
    "path:normalize",
    "path:dirname",
    "path:basename",
    "path:extname",
    "path:is_absolute",
    // images
    "image:from_bytes",
    "image:from_path",
    "image:from_rgba",
    "image:rgba",
    "image:size",
    // every operation of these services
    "menu:*",
    "tray:*",
    "notification:*",
    "store:*",
    "http:*",
    // resources
    "resources:close",
    // file and folder chooser, message boxes
    "dialog:open",
    "dialog:save",
    "dialog:message",
    "dialog:ask",
    "dialog:confirm",
    // process
    "process:exit",
    "process:restart",
    // the session token in the desktop's keyring
    "keyring:get",
    "keyring:set",
    "keyring:delete",
    // updater
    "updater:check",
    "updater:download",
    "updater:install",
    "updater:download_and_install",
};

}  // namespace tavrin::config
