#include "platform_permissions.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app_config.hpp"
#include "page_server.hpp"
#include "permissions.hpp"

namespace tavrin {
namespace {

bool entry_covers(std::string_view entry, std::string_view command) {
  if (entry.ends_with(":*")) {
    const std::string_view service = entry.substr(0, entry.size() - 1);  // keeps the ':'
    return command.size() > service.size() && command.starts_with(service);
  }
  return entry == command;
}

constexpr std::array<PlatformCommand, 40> kPlatformCommands{{
    {"app:name", PlatformOp::app_name},
    {"app:version", PlatformOp::app_version},
    {"app:identifier", PlatformOp::app_identifier},
    {"window:title", PlatformOp::window_title},
    {"window:inner_size", PlatformOp::window_inner_size},
    {"window:outer_position", PlatformOp::window_outer_position},
    {"window:is_maximized", PlatformOp::window_is_maximized},
    {"window:toggle_maximize", PlatformOp::window_toggle_maximize},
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
}};

}  // namespace

std::span<const PlatformCommand> platform_commands() {
  return kPlatformCommands;
}

bool is_platform_service_call(std::string_view command) {
  return command.find(':') != std::string_view::npos;
}

bool platform_call_permitted(std::string_view window_label, std::string_view page_uri,
                             std::string_view command) {
  if (window_label != config::kPermittedWindow) return false;
  if (!is_page_url(page_uri, config::kPageOrigin)) return false;
  return std::any_of(config::kPermittedCalls.begin(), config::kPermittedCalls.end(),
                     [command](std::string_view entry) { return entry_covers(entry, command); });
}

Result<PlatformOp> admit_platform_call(std::string_view window_label, std::string_view page_uri,
                                       std::string_view command) {
  if (!platform_call_permitted(window_label, page_uri, command)) {
    return fail(std::string(command) + " not allowed");
  }
  const auto* built =
      std::find_if(kPlatformCommands.begin(), kPlatformCommands.end(),
                   [command](const PlatformCommand& entry) { return entry.name == command; });
  if (built == kPlatformCommands.end()) {
    return fail(std::string(command) + " not supported");
  }
  return built->op;
}

}  // namespace tavrin
