#pragma once

#include "command_bridge.hpp"
#include "command_registry.hpp"

namespace tavrin {

// The platform services that need the window or the desktop, as "<service>:<operation>"
// commands on the main thread: application and window queries, choosers and message boxes,
// notifications, the keyring, the updater, the process and the HTTP fetch.
void register_shell_commands(CommandRegistry& registry, BridgeHost& host);

}  // namespace tavrin
