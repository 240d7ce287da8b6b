#pragma once

#include <string>

#include "command_bridge.hpp"
#include "command_registry.hpp"
#include "platform_permissions.hpp"

namespace tavrin {

// The page's "tray:*" calls, on the program's own tray icon; "tray:next_events" also carries what
// the program's own items ask of the page ("Sync all jobs now", "Upload from clipboard").
void register_tray_command(CommandRegistry& registry, BridgeHost& host, const std::string& name,
                           PlatformOp op);

}  // namespace tavrin
