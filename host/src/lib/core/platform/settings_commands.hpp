#pragma once

#include "command_registry.hpp"
#include "settings_store.hpp"

namespace tavrin {

// "store:<operation>" for each operation of the page's settings stores. The stores are not
// shared between threads, so their commands run on the main thread.
void register_settings_commands(CommandRegistry& registry, SettingsStores& stores);

}  // namespace tavrin
