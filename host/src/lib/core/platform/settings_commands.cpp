#include "settings_commands.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tavrin {

void register_settings_commands(CommandRegistry& registry, SettingsStores& stores) {
  static constexpr std::array<std::string_view, 13> kOperations{
      "load",    "reload", "save", "clear", "reset",  "keys", "values",
      "entries", "length", "get",  "has",   "delete", "set"};
  for (const std::string_view operation : kOperations) {
    registry.add("store:" + std::string(operation), CommandPlace::main_thread, read_args_as_given,
                 [&stores, operation](const nlohmann::json& args) -> Result<std::string> {
                   auto answer = stores.call(operation, args);
                   if (!answer) return std::move(answer).take_failure();
                   return answer.value().dump();
                 });
  }
}

}  // namespace tavrin
