#include "platform_permissions.hpp"

#include <algorithm>

#include "permissions.hpp"

namespace tavrin {

bool is_platform_service_call(std::string_view command) {
  return command.find(':') != std::string_view::npos;
}

bool platform_call_permitted(std::string_view window_label, std::string_view command) {
  if (window_label != config::kPermittedWindow) return false;
  return std::find(config::kPermittedCalls.begin(), config::kPermittedCalls.end(), command) !=
         config::kPermittedCalls.end();
}

}  // namespace tavrin
