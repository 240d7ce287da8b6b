#include "command_router.hpp"

namespace tavrin {

RouteOutcome route_command(SyncState& /*state*/, std::string_view /*name*/,
                           const nlohmann::json& /*args*/, std::string& /*out*/) {
  return RouteOutcome::unknown_command;
}

}  // namespace tavrin
