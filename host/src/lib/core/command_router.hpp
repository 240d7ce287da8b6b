#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync_state.hpp"

namespace tavrin {

enum class RouteOutcome { unknown_command, success, failure };

// Runs one command of the page. On success the compact JSON answer is appended to `out`; on
// failure the failure text is. Unknown names leave `out` untouched. Never throws.
RouteOutcome route_command(SyncState& state, std::string_view name, const nlohmann::json& args,
                           std::string& out);

}  // namespace tavrin
