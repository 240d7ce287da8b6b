#include "settings_commands.hpp"

#include "platform_permissions.hpp"

#include <string>
#include <string_view>

namespace tavrin {

void register_settings_commands(CommandRegistry& registry, SettingsStores& stores) {
  for (const PlatformCommand& command : platform_commands()) {
    if (command.op != PlatformOp::settings_store) continue;
    const std::string_view operation = command.name.substr(command.name.find(':') + 1);
    // Reading and writing a store takes as long as its file does: never on the window's thread.
    registry.add(std::string(command.name), CommandPlace::in_order, read_args_as_given,
                 [&stores, operation](const nlohmann::json& args) -> Result<std::string> {
                   auto answer = stores.call(operation, args);
                   if (!answer) return std::move(answer).take_failure();
                   return answer.value().dump();
                 });
  }
}

}  // namespace tavrin
