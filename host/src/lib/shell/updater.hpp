#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform_permissions.hpp"
#include "update_offer.hpp"

namespace tavrin {

struct BridgeHost;

// What the updater learned so far; main thread only.
struct UpdaterState {
  std::optional<UpdateOffer> offer;                 // from the last check that found one
  std::optional<std::filesystem::path> downloaded;  // that offer's package, verified
  bool busy = false;                                // one update operation at a time
};

// "updater:check", "updater:download", "updater:install", "updater:download_and_install". The
// network and the files are handled on a worker thread; `reply` gets the bridge reply on the main
// thread, unless the window has closed by then.
void answer_updater_call(BridgeHost& host, PlatformOp op, std::function<void(std::string)> reply);

}  // namespace tavrin
