/*
 * Registers the page's commands for the tray, all on the main thread. A reader turns the arguments
 * into a value, and the handler passes it to the Tray through on_tray, which answers for the case
 * without one. Reading the state and waiting for events go their own way, so both also work when
 * there is no tray.
 */
#include "tray_commands.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "tray_requests.hpp"

namespace tavrin {
namespace {

constexpr const char* kNoTray = "tray not available: no session bus";

// These readers give the tray's parsers the shape the registry takes. read_text serves both title
// and tooltip, so it passes the command's name along.
Result<std::vector<TrayMenuItem>> read_menu(const CommandArgs& args) {
  return read_tray_menu(args.all());
}
Result<std::optional<std::string>> read_icon(const CommandArgs& args) {
  return read_tray_icon(args.all());
}
Result<std::optional<std::string>> read_text(const CommandArgs& args) {
  return read_tray_text(args.command(), args.all());
}
Result<bool> read_visible(const CommandArgs& args) {
  return read_tray_visible(args.all());
}

// Runs `change` on the tray, answering null, or the failure when there is no tray.
template <class Change>
Result<std::string> on_tray(BridgeHost& host, Change change) {
  // Tested on each call rather than at registration, so the commands exist in either case and a
  // tray set on the host later is found.
  if (!host.tray) return fail(kNoTray);
  change(*host.tray);
  return std::string("null");
}

}  // namespace

void register_tray_command(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                           PlatformOp op) {
  constexpr auto main = CommandPlace::main_thread;
  switch (op) {
    case PlatformOp::tray_set_menu:
      // Handlers take the value by plain reference so that it can be moved into the tray instead
      // of copied.
      registry.add(name, main, read_menu, [&host](std::vector<TrayMenuItem>& items) {
        return on_tray(host, [&](Tray& tray) { tray.set_page_items(std::move(items)); });
      });
      return;
    case PlatformOp::tray_set_icon:
      registry.add(name, main, read_icon, [&host](std::optional<std::string>& icon) {
        return on_tray(host, [&](Tray& tray) { tray.set_page_icon(std::move(icon)); });
      });
      return;
    case PlatformOp::tray_set_title:
      registry.add(name, main, read_text, [&host](std::optional<std::string>& title) {
        return on_tray(host, [&](Tray& tray) { tray.set_page_title(std::move(title)); });
      });
      return;
    case PlatformOp::tray_set_tooltip:
      registry.add(name, main, read_text, [&host](std::optional<std::string>& tooltip) {
        return on_tray(host, [&](Tray& tray) { tray.set_page_tooltip(std::move(tooltip)); });
      });
      return;
    case PlatformOp::tray_set_visible:
      registry.add(name, main, read_visible, [&host](bool& visible) {
        return on_tray(host, [&](Tray& tray) { tray.set_page_visible(visible); });
      });
      return;
    case PlatformOp::tray_remove:
      registry.add(name, main, read_no_args, [&host](NoArgs) {
        return on_tray(host, [](Tray& tray) { tray.remove_page_part(); });
      });
      return;
    case PlatformOp::tray_state:
      registry.add(name, main, read_no_args, [&host](NoArgs) -> Result<std::string> {
        if (host.tray) return host.tray->page_state().dump();
        // Without a tray this answers rather than fails, with the same keys as Tray::page_state,
        // so the page can read "available" and the rest without a special case.
        return nlohmann::json{{"available", false},
                              {"shown", false},
                              {"visible", false},
                              {"icon", nullptr},
                              {"title", nullptr},
                              {"tooltip", nullptr},
                              {"items", nlohmann::json::array()}}
            .dump();
      });
      return;
    case PlatformOp::tray_next_events:
      registry.add(name, main, read_no_args,
                   [&host](NoArgs, const CommandReply& reply) { host.page_events.wait(reply); });
      return;
    default:
      // An operation that is not the tray's registers nothing.
      return;
  }
}

}  // namespace tavrin
