/*
 * Builds a table that pairs command names with functions that read their arguments, then hands one
 * JSON value to the whole table. The constructor fills it from two sources: the core's registry,
 * where check_args does the reading, and the platform command list, where shell_reader picks the
 * reader by operation. Settings store commands get an entry with an empty function, and read_all
 * takes that as the sign to run the command itself on temporary stores. Results are dropped
 * throughout, since the point is to exercise the reading and not to use what was read.
 */
#include "command_readers.hpp"

#include <algorithm>
#include <utility>

#include "command_args.hpp"
#include "notification_book.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"
#include "settings_commands.hpp"
#include "settings_store.hpp"
#include "sync_state.hpp"
#include "tray_requests.hpp"

namespace tavrin::fuzz {
namespace {

using Json = nlohmann::json;

// Commands without arguments are still handed whatever JSON came in, so the check that there are
// none is exercised too.
void read_none(const std::string& name, const Json& args) {
  (void)read_no_args(CommandArgs(name, args));
}

// The reader the shell registers for each platform operation.
std::function<void(const Json&)> shell_reader(const PlatformCommand& command) {
  // Copied into a string because the lambdas below capture it and outlive this call. Operations
  // that share a reader pass the name along to tell it which command is being read.
  const std::string name(command.name);
  // There is no default case, so a compiler that warns about unhandled enum values can point at a
  // newly added operation. Without a case it would reach the final return and be left out of the
  // table silently.
  switch (command.op) {
    case PlatformOp::app_name:
    case PlatformOp::app_version:
    case PlatformOp::app_identifier:
    case PlatformOp::window_title:
    case PlatformOp::window_inner_size:
    case PlatformOp::window_outer_position:
    case PlatformOp::window_is_maximized:
    case PlatformOp::window_toggle_maximize:
    case PlatformOp::notification_permission:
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
    case PlatformOp::window_cursor_position:
    case PlatformOp::window_all_windows:
    case PlatformOp::webview_all_webviews:
    case PlatformOp::webview_size:
    case PlatformOp::webview_position:
    case PlatformOp::webview_toggle_devtools:
    case PlatformOp::notification_request_permission:
    case PlatformOp::notification_is_permission_granted:
    case PlatformOp::notification_list_channels:
    case PlatformOp::notification_pending:
    case PlatformOp::notification_active:
    case PlatformOp::notification_remove_all_active:
    case PlatformOp::process_restart:
    case PlatformOp::updater_check:
    case PlatformOp::updater_download:
    case PlatformOp::updater_install:
    case PlatformOp::updater_download_and_install:
    case PlatformOp::tray_remove:
    case PlatformOp::tray_state:
    case PlatformOp::tray_next_events:
      return [name](const Json& args) { read_none(name, args); };
    case PlatformOp::tray_set_menu:
      return [](const Json& args) { (void)read_tray_menu(args); };
    case PlatformOp::tray_set_icon:
      return [](const Json& args) { (void)read_tray_icon(args); };
    case PlatformOp::tray_set_title:
    case PlatformOp::tray_set_tooltip:
      return [name](const Json& args) { (void)read_tray_text(name, args); };
    case PlatformOp::tray_set_visible:
      return [](const Json& args) { (void)read_tray_visible(args); };
    case PlatformOp::dialog_open:
      return [](const Json& args) { (void)read_open_dialog_request(args); };
    case PlatformOp::dialog_save:
      return [](const Json& args) { (void)read_save_dialog_request(args); };
    case PlatformOp::dialog_message:
      return [name](const Json& args) { (void)read_message_dialog_request(name, args); };
    case PlatformOp::notification_notify:
      return [](const Json& args) { (void)read_notification_request(args); };
    case PlatformOp::notification_cancel:
      return [](const Json& args) { (void)read_notification_cancel(args); };
    case PlatformOp::http_fetch:
      return [](const Json& args) { (void)refuse_http_fetch(args); };
    case PlatformOp::http_fetch_read_body:
    case PlatformOp::http_fetch_cancel:
      return [name](const Json& args) { (void)refuse_http_request_call(name, args); };
    case PlatformOp::window_monitor_from_point:
      return [](const Json& args) { (void)read_screen_point(args); };
    // This and the next two cases make a new NotificationBook for each input, so channels or
    // action types from one input cannot affect how the next is read.
    case PlatformOp::notification_create_channel:
      return [](const Json& args) { (void)NotificationBook().create_channel(args); };
    case PlatformOp::notification_delete_channel:
      return [](const Json& args) { (void)NotificationBook().delete_channel(args); };
    case PlatformOp::notification_register_action_types:
      return [](const Json& args) { (void)NotificationBook().register_action_types(args); };
    case PlatformOp::notification_remove_active:
      return [](const Json& args) { (void)read_notification_ids(args); };
    case PlatformOp::process_exit:
      return [](const Json& args) { (void)read_exit_code(args); };
    case PlatformOp::window_set_close_question:
      return [](const Json& args) { (void)read_close_question(args); };
    case PlatformOp::keyring_get:
    case PlatformOp::keyring_set:
    case PlatformOp::keyring_delete:
      return [name](const Json& args) { (void)read_keyring_request(name, args); };
    case PlatformOp::settings_store:
    case PlatformOp::path_utility:
    case PlatformOp::page_event:
    case PlatformOp::image_resource:
      break;  // the core registers these
  }
  // An empty function tells the constructor to add no entry. A path_utility command, for example,
  // is thus listed once, from the core's registry, and not a second time from the platform list.
  return nullptr;
}

// Both the operation and the name must match, so a command of another operation is not taken for a
// store command whatever its name.
bool is_store_command(std::string_view name) {
  return std::any_of(platform_commands().begin(), platform_commands().end(),
                     [name](const PlatformCommand& command) {
                       return command.op == PlatformOp::settings_store && command.name == name;
                     });
}

}  // namespace

// stores_dir_ is declared before services_ in the class, so it is already set when the services
// are built from it. Registration comes first in the body because the loop after it walks the
// registered names.
CommandReaders::CommandReaders(const std::filesystem::path& scratch)
    : stores_dir_(scratch / "stores"),
      services_(std::make_unique<Services>(SyncState::open(scratch), stores_dir_)) {
  register_core_commands(registry_, *services_);
  for (const auto& name : registry_.names()) {
    if (is_store_command(name)) {
      readers_.push_back({name, nullptr});  // run by read_all on stores of its own
      continue;
    }
    // The name comes from the registry itself, so the lookup is used without a null check. The
    // lambda keeps the pointer, which relies on registry_ staying unchanged after this loop;
    // nothing else in the class adds to it.
    const RegisteredCommand* command = registry_.find(name);
    readers_.push_back({name, [command](const Json& args) { (void)command->check_args(args); }});
  }
  for (const PlatformCommand& command : platform_commands()) {
    // The empty function is filtered out here, so within readers_ it can only mean a store
    // command.
    if (auto read = shell_reader(command)) readers_.push_back({std::string(command.name), read});
  }
  // Entries arrive in registry order and then platform order. Sorting gives names() its promised
  // order and also fixes the order in which read_all calls the readers.
  std::sort(readers_.begin(), readers_.end(),
            [](const Reader& a, const Reader& b) { return a.name < b.name; });
}

// Members go in reverse order of declaration: readers_, which points into registry_, then
// registry_, and only then the services its commands were registered with.
CommandReaders::~CommandReaders() = default;

std::vector<std::string> CommandReaders::names() const {
  std::vector<std::string> names;
  names.reserve(readers_.size());
  for (const auto& reader : readers_) names.push_back(reader.name);
  return names;
}

// The stores are declared before the registry that uses them, so they outlive it. Both are new for
// each call, but within a call the store commands share them, so one command can see what an
// earlier one left. No exception is caught here: one thrown by a reader ends the loop and reaches
// the harness.
void CommandReaders::read_all(const Json& args) const {
  SettingsStores stores(stores_dir_);
  CommandRegistry store_commands;
  register_settings_commands(store_commands, stores);
  for (const auto& reader : readers_) {
    if (reader.read) {
      reader.read(args);
    } else {
      (void)call_and_wait(store_commands, reader.name, args);
    }
  }
  // What "store:save" wrote goes, so that the folder does not fill up with every name tried.
  std::error_code ignored;
  // The error_code overload reports a failure without throwing, and a folder that was never
  // created counts as nothing to remove.
  std::filesystem::remove_all(stores_dir_, ignored);
}

}  // namespace tavrin::fuzz
