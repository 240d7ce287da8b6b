#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform_permissions.hpp"
#include "updater_state.hpp"

namespace tavrin {

struct BridgeHost;

// "updater:check", "updater:download", "updater:install", "updater:download_and_install". The
// network and the files are handled on a worker thread; `reply` gets the bridge reply on the main
// thread, unless the window has closed by then.
void answer_updater_call(BridgeHost& host, PlatformOp op, std::function<void(std::string)> reply);

}  // namespace tavrin
